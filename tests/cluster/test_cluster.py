"""The cluster (python3 -m stavefix.cluster) against the one-machine run.

A Dask scheduler and two worker processes on 127.0.0.1; one worker is killed
while pages are being straightened. Every page must still be written once,
byte for byte as `stavefix -o` writes it on one machine, with no temporary
file left, and the report must list every page. A run again keeps what is
done; with no scheduler named a local cluster does what is left.
"""
import json
import os
import signal
import subprocess
import sys
import time

import pytest

STAVEFIX = os.environ["STAVEFIX_EXE"]
MAKE_PAGE = os.environ["MAKE_PAGE_EXE"]
PYTHON = sys.executable


def files(root):
    """Every file below root (hidden ones too), as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for n in names:
            found.add(os.path.relpath(os.path.join(folder, n), root))
    return found


def records(outdir):
    with open(os.path.join(outdir, "stavefix-report.jsonl"), encoding="utf-8") as f:
        return {(r["input"], r["page"]): r for r in map(json.loads, f)}


def read(path):
    with open(path, "rb") as f:
        return f.read()


@pytest.fixture(scope="module")
def collection(tmp_path_factory):
    """in/: 12 pages: a 4-page PDF, JPEGs with a gap, PNGs in a subfolder with
    odd names, a damaged file; ref/: the one-machine run of it."""
    d = tmp_path_factory.mktemp("cluster")
    inp = d / "in"
    (inp / "more pages").mkdir(parents=True)
    pages = []
    for seed in (1, 2, 3):
        bmp = d / f"p{seed}.bmp"
        subprocess.run([MAKE_PAGE, str(bmp), "--width", "620", "--height", "876", "--staves", "4", "--spacing",
                        "11", "--curl", "6", "--seed", str(seed)], check=True, capture_output=True)
        pages.append(str(bmp))
    run = lambda *a: subprocess.run([STAVEFIX, *a], check=True, capture_output=True)
    run("-o", str(inp / "book.pdf"), pages[0], pages[1], pages[2], pages[0])
    for n, p in zip((2041, 2045, 2046), pages):
        run(p, str(inp / f"IMG_{n}.JPG"))
    for n, p in enumerate(pages + pages[:2]):
        run(p, str(inp / "more pages" / f"scan ({n}).png"))
    good = read(inp / "IMG_2041.JPG")
    (inp / "IMG_2050.JPG").write_bytes(good[: len(good) // 3])  # cut short
    (inp / "notes.txt").write_text("not a page")
    ref = d / "ref"
    one = subprocess.run([STAVEFIX, "-o", str(ref), str(inp)], capture_output=True, text=True)
    assert one.returncode == 1, one.stderr  # the damaged file fails, alone
    return d, inp, ref


def start(args, **kw):
    return subprocess.Popen([PYTHON, "-m", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def test_lost_worker_costs_only_a_retry(collection):
    d, inp, ref = collection
    sched_file = d / "scheduler.json"
    procs = [start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                    "--scheduler-file", str(sched_file)])]
    try:
        for _ in range(600):
            if sched_file.exists() and sched_file.stat().st_size > 0:
                break
            time.sleep(0.05)
        address = json.loads(sched_file.read_text())["address"]
        workers = [start(["distributed.cli.dask_worker", address, "--nthreads", "1", "--no-nanny", "--host",
                          "127.0.0.1", "--no-dashboard"]) for _ in range(2)]
        procs += workers
        from distributed import Client
        with Client(address, timeout=60) as c:
            c.wait_for_workers(2, timeout=120)

        out = d / "out"
        run = subprocess.Popen([PYTHON, "-m", "stavefix.cluster", "--scheduler", address, "--stavefix", STAVEFIX,
                                "-o", str(out), str(inp)], stderr=subprocess.PIPE, text=True)
        report = out / "stavefix-report.jsonl"
        lines_at_kill = None
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline and run.poll() is None:
            if report.exists() and report.read_text().count("\n") >= 2:
                workers[0].send_signal(signal.SIGKILL)
                lines_at_kill = report.read_text().count("\n")
                break
            time.sleep(0.02)
        _, err = run.communicate(timeout=300)
        assert lines_at_kill is not None and lines_at_kill < 12, err  # killed mid-run
        assert workers[0].wait(timeout=10) == -signal.SIGKILL
        assert run.returncode == 1, err  # the damaged page, and only it
        assert "Summary: 12 pages, 11 written, 1 failed" in err, err

        # Every output once, the same bytes; nothing else beside them (no temporary file).
        ref_files = files(ref)
        assert files(out) == ref_files, err
        outputs = sorted(f for f in ref_files if not f.startswith("stavefix-report"))
        assert len(outputs) == 11
        for f in outputs:
            assert read(out / f) == read(ref / f), f
        # The report lists every page as the one-machine run's does.
        mine, theirs = records(out), records(ref)
        assert mine.keys() == theirs.keys()
        for k in theirs:
            for c in ("pages", "output", "status", "staves", "size", "mtime_ns", "settings"):
                assert mine[k][c] == theirs[k][c], (k, c)
        csv_lines = (out / "stavefix-report.csv").read_text().splitlines()
        assert csv_lines[0] == (ref / "stavefix-report.csv").read_text().splitlines()[0]
        assert len(csv_lines) == len((ref / "stavefix-report.csv").read_text().splitlines())
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()

    # Again, with a local cluster: what was done is kept; a lost output is
    # written again, the same bytes.
    stamp = {f: os.stat(out / f).st_mtime_ns for f in outputs}
    os.remove(out / "book-003.png")
    again = subprocess.run([PYTHON, "-m", "stavefix.cluster", "--workers", "2", "--stavefix", STAVEFIX, "-o", str(out),
                            str(inp)], capture_output=True, text=True, timeout=300)
    assert "10 pages done before, kept; 2 to do" in again.stderr, again.stderr
    assert read(out / "book-003.png") == read(ref / "book-003.png")
    for f in outputs:
        if f != "book-003.png":
            assert os.stat(out / f).st_mtime_ns == stamp[f], f
    assert files(out) == files(ref)
    assert len(records(out)) == 12


@pytest.mark.parametrize("args, own, tool, inputs", [
    (["--scheduler", "tcp://h:8786", "--dpi", "300", "-o", "out", "a", "b"],
     {"--scheduler": "tcp://h:8786", "-o": "out"}, ["--dpi", "300"], ["a", "b"]),
    (["a", "--bw", "-oout", "--crop", "music", "--crop", "b", "--format=tif"],
     {"-o": "out"}, ["--bw", "--crop", "music", "--crop", "--format=tif"], ["a", "b"]),
    (["--workers=3", "-o", "o", "--", "--odd", "-5"], {"--workers": "3", "-o": "o"}, [], ["--odd", "-5"]),
])
def test_options_split_as_stavefix_reads_them(args, own, tool, inputs):
    """This command's options, stavefix's (with their values) and the inputs."""
    from stavefix.cluster import split_args
    assert split_args(args) == (own, tool, inputs)
