"""A film measured or rendered in chunks on a Dask cluster by the velmora tool.

The driver plans the film's frame ranges (``velmora plan``), submits one task
per range running ``velmora generate --frames A-B --partial`` (or ``velmora
render --frames A-B``) on the workers, and joins the results with ``velmora
merge``. The film and the work directory must be visible to every worker
under the same paths (a shared file system); nothing else is shared.
"""

from velmora_dask.driver import run, run_chunk, main

__all__ = ["run", "run_chunk", "main"]
