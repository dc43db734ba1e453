"""The Dask driver on a LocalCluster of 4 worker processes, started and
stopped here, on the loopback only: the film's JSON equals one run's, also
when a worker is killed while its task runs.

Run by ctest with VELMORA (the tool) and PYTHONPATH (the driver) set."""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from distributed import Client, LocalCluster

import velmora_dask

VELMORA = os.environ["VELMORA"]
# Each step may take this long at most, so that a hang fails the test.
TIMEOUT = 120


def make_film(path):
    """240 frames at 128x64 in three scenes, 10-bit PQ BT.2020 HEVC."""
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y",
         "-f", "lavfi", "-i", "testsrc2=s=128x64:r=24:d=4",
         "-f", "lavfi", "-i", "smptehdbars=s=128x64:r=24:d=3",
         "-f", "lavfi", "-i", "mandelbrot=s=128x64:r=24",
         "-filter_complex",
         "[0][1]concat=n=2[a];[2]trim=duration=3,setpts=PTS-STARTPTS[b];[a][b]concat=n=2,format=yuv420p10le[v]",
         "-map", "[v]", "-c:v", "libx265", "-x265-params", "log-level=error:keyint=24",
         "-color_trc", "smpte2084", "-color_primaries", "bt2020", "-colorspace", "bt2020nc", path],
        check=True, timeout=TIMEOUT)


def tool(*args):
    return subprocess.run([VELMORA] + list(args), check=True, capture_output=True, timeout=TIMEOUT)


class DaskDriver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.film = os.path.join(cls.dir.name, "film.mkv")
        make_film(cls.film)
        one = os.path.join(cls.dir.name, "one.json")
        tool("generate", cls.film, "--crop", "auto", "-o", one)
        with open(one, "rb") as f:
            cls.one_run = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_the_command_with_a_local_cluster_equals_one_run(self):
        out = os.path.join(self.dir.name, "cli.json")
        subprocess.run([sys.executable, "-m", "velmora_dask", "generate", self.film, "-o", out, "--chunks", "7",
                        "--local", "4", "--velmora", VELMORA, "--", "--crop", "auto"],
                       check=True, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(self.read(out), self.one_run)

    def test_render_joins_the_chunks_into_one_runs_video(self):
        one = os.path.join(self.dir.name, "one.mkv")
        options = ["--metadata", os.path.join(self.dir.name, "one.json"), "--peak", "400", "--lossless"]
        tool("render", self.film, "-o", one, "--threads", "1", *options)
        out = os.path.join(self.dir.name, "dask.mkv")
        # A scheduler of the test's own, as a cluster elsewhere would be.
        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        try:
            subprocess.run([sys.executable, "-m", "velmora_dask", "render", self.film, "-o", out, "--chunks", "3",
                            "--scheduler", cluster.scheduler_address, "--velmora", VELMORA, "--"] + options,
                           check=True, capture_output=True, timeout=TIMEOUT)
        finally:
            cluster.close()

        def frames(path):
            md5 = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"], check=True,
                                 capture_output=True, text=True, timeout=TIMEOUT).stdout
            return [line for line in md5.splitlines() if not line.startswith("#")]

        self.assertEqual(len(frames(one)), 240)
        self.assertEqual(frames(out), frames(one))

    def test_a_failing_chunk_fails_the_driver_naming_it(self):
        # A tool whose chunks fail, after Dask's retries too.
        failing = os.path.join(self.dir.name, "failing-velmora")
        with open(failing, "w") as f:
            f.write('#!/bin/sh\ncase "$*" in *--partial*) echo "no such frames" >&2; exit 3;; esac\nexec "%s" "$@"\n'
                    % VELMORA)
        os.chmod(failing, 0o755)
        out = os.path.join(self.dir.name, "failed.json")
        done = subprocess.run([sys.executable, "-m", "velmora_dask", "generate", self.film, "-o", out, "--chunks", "2",
                               "--local", "1", "--velmora", failing], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 1)
        self.assertIn("failed (3): no such frames", done.stderr)
        self.assertFalse(os.path.exists(out))

    def test_a_worker_killed_during_its_task_changes_nothing(self):
        # A tool that says when a chunk starts and takes a while, so that a
        # worker can be killed while it runs one.
        marks = os.path.join(self.dir.name, "started")
        os.makedirs(marks, exist_ok=True)
        slow = os.path.join(self.dir.name, "slow-velmora")
        with open(slow, "w") as f:
            f.write('#!/bin/sh\ncase "$*" in *--partial*) touch "%s/$$"; sleep 1;; esac\nexec "%s" "$@"\n'
                    % (marks, VELMORA))
        os.chmod(slow, 0o755)
        cluster = LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
        try:
            out = os.path.join(self.dir.name, "killed.json")
            result = {}

            def drive():
                try:
                    velmora_dask.run(client, "generate", self.film, out, 8, velmora=slow, extra=["--crop", "auto"])
                except Exception as e:  # reported below
                    result["error"] = e

            driver = threading.Thread(target=drive)
            driver.start()
            deadline = time.monotonic() + TIMEOUT
            busy = {}
            while time.monotonic() < deadline and not busy:
                busy = {w: keys for w, keys in client.processing().items() if keys and os.listdir(marks)}
                time.sleep(0.05)
            self.assertTrue(busy, "no task started")
            victim = sorted(busy)[0]
            pid = client.run(os.getpid, workers=[victim])[victim]
            os.kill(pid, signal.SIGKILL)
            driver.join(TIMEOUT)
            self.assertFalse(driver.is_alive(), "the driver did not finish")
            self.assertNotIn("error", result)
            self.assertEqual(self.read(out), self.one_run)
            # The killed worker's chunk ran again elsewhere.
            self.assertGreater(len(os.listdir(marks)), 8)
        finally:
            client.close()
            cluster.close()


if __name__ == "__main__":
    unittest.main()
