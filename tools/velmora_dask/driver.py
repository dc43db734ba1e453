"""Plans, submits and merges; see the package's description."""

import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

# What each command's chunks are written as, and joined into.
_SUFFIX = {"generate": ".json", "render": ".mkv"}


def _die_with_parent():
    # A chunk's tool must not outlive a worker that was killed: the task is
    # run again elsewhere, and an orphan would only take the CPU.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _tool(velmora, args):
    done = subprocess.run([velmora] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("velmora %s failed (%d): %s" % (args[0], done.returncode, done.stderr.strip()))
    return done


def run_chunk(velmora, command, film, frames, output, threads, extra):
    """One task: the tool on one range of frames. Runs on a worker; returns
    the chunk's output path once it is in place (the tool writes a temporary
    file and renames it, so a task run twice leaves one whole file)."""
    args = [command, film, "--frames", frames, "--threads", str(threads), "-o", output] + list(extra)
    if command == "generate":
        args.insert(4, "--partial")
    done = subprocess.run([velmora] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          preexec_fn=_die_with_parent)
    if done.returncode != 0:
        raise RuntimeError("velmora %s --frames %s failed (%d): %s"
                           % (command, frames, done.returncode, done.stderr.strip()))
    return output


def plan(velmora, film, chunks):
    """The film's ranges, in frame order, as velmora plan cuts it."""
    ranges = json.loads(_tool(velmora, ["plan", film, "--chunks", str(chunks)]).stdout)["Ranges"]
    return [ranges[str(i)] for i in range(len(ranges))]


def run(client, command, film, output, chunks, velmora="velmora", threads=1, extra=(), work_dir=None,
        retries=2, log=None):
    """Runs `command` (generate or render) on `film` in `chunks` tasks on the
    Dask `client` and merges their results into `output`. Returns the merge's
    standard output."""
    velmora = shutil.which(velmora) or velmora
    film = os.path.abspath(film)
    output = os.path.abspath(output)
    ranges = plan(velmora, film, chunks)
    own_dir = work_dir is None
    work = work_dir or tempfile.mkdtemp(prefix=".velmora-chunks-", dir=os.path.dirname(output))
    os.makedirs(work, exist_ok=True)
    try:
        parts = [os.path.join(work, "chunk_%06d%s" % (i, _SUFFIX[command])) for i in range(len(ranges))]
        # One task per chunk, none of them pure: each writes a file. Dask
        # runs a task again when its worker dies (and `retries` times more
        # when the tool fails).
        futures = [client.submit(run_chunk, velmora, command, film, frames, part, threads, list(extra),
                                 key="velmora-%s-%06d-%s" % (command, i, os.path.basename(work)),
                                 retries=retries, pure=False)
                   for i, (frames, part) in enumerate(zip(ranges, parts))]
        written = client.gather(futures)
        if log is not None:
            log.write("velmora_dask: %d chunks of %s done\n" % (len(written), film))
        done = _tool(velmora, ["merge"] + written + ["-o", output])
        if log is not None:
            log.write(done.stderr)
        return done.stdout
    finally:
        if own_dir:
            shutil.rmtree(work, ignore_errors=True)


def _client(args):
    from distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler), None
    # Worker processes on this machine, on the loopback only, no dashboard.
    cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None)
    return Client(cluster), cluster


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m velmora_dask",
        description="Run velmora generate or render on a film in chunks on a Dask cluster, then merge. "
                    "Options after -- go to each chunk's velmora command.")
    parser.add_argument("command", choices=sorted(_SUFFIX))
    parser.add_argument("film")
    parser.add_argument("-o", "--output", required=True, help="the film's JSON (generate) or .mkv (render)")
    parser.add_argument("--chunks", type=int, required=True, help="ranges of frames, one task each")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="tcp://HOST:PORT of a running Dask scheduler")
    where.add_argument("--local", type=int, metavar="W", help="start a local cluster of W worker processes")
    parser.add_argument("--threads", type=int, default=1, help="threads of each chunk's velmora (default 1)")
    parser.add_argument("--velmora", default="velmora", help="the velmora program the workers run")
    parser.add_argument("--work-dir", help="where the chunks' results go, seen by every worker "
                                           "(default: a temporary directory beside the output, removed after)")
    argv = list(sys.argv[1:] if argv is None else argv)
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:len(argv) - len(extra) - (1 if "--" in argv else 0)])
    if args.chunks < 1 or (args.local is not None and args.local < 1) or args.threads < 1:
        parser.error("--chunks, --local and --threads take a number from 1")
    client, cluster = _client(args)
    try:
        out = run(client, args.command, args.film, args.output, args.chunks, velmora=args.velmora,
                  threads=args.threads, extra=extra, work_dir=args.work_dir, log=sys.stderr)
        sys.stdout.write(out)
        return 0
    except RuntimeError as e:
        sys.stderr.write("velmora_dask: %s\n" % e)
        return 1
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
