import sys

from velmora_dask.driver import main

sys.exit(main())
