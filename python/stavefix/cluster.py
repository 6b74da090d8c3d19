"""Straightens a collection's pages on a Dask cluster.

    python3 -m stavefix.cluster [--scheduler ADDRESS] [options] -o OUTDIR INPUT...

runs what ``stavefix [options] -o OUTDIR INPUT...`` runs on one machine, with
the pages as the cluster's tasks: the ``stavefix`` tool lists the pages
(``--plan``: every page of every input, those an earlier run left done kept),
each task straightens one page (``--jobs``; the pages of a .tif or .pdf output
go together), and this process keeps the report, OUTDIR/stavefix-report.jsonl
and .csv, as the one-machine run does. Outputs are the same bytes as that
run's; each is written under a temporary name and renamed into place, so a
worker lost mid-page leaves no half page, and the scheduler gives its task to
another worker. Without --scheduler a local cluster of one worker process per
core is started. Every machine needs the ``stavefix`` tool (--stavefix PATH,
else the one on PATH) and the inputs and OUTDIR at the same paths (a shared
folder).

Options of this command (every other one goes to stavefix):
  --scheduler ADDRESS  a running scheduler (tcp://host:8786); none: a local cluster
  --workers N          the local cluster's worker processes (default: one per core)
  --stavefix PATH      the tool the tasks run (default: stavefix on PATH)
"""
from __future__ import annotations

import csv
import glob
import io
import json
import os
import shutil
import subprocess
import sys
import time
from typing import Dict, List, Optional, Sequence, Tuple

#: stavefix's options that take the next argument as their value.
VALUE_OPTIONS = {"--dpi", "--threads", "--quality", "--compress", "--format", "--show", "--report", "--jobs"}
#: The report's columns, as stavefix writes its CSV.
COLUMNS = ["input", "page", "pages", "output", "status", "staves", "seconds", "size", "mtime_ns", "settings",
           "messages"]
REPORT = "stavefix-report"


def split_args(args: Sequence[str]) -> Tuple[Dict[str, str], List[str], List[str]]:
    """This command's options, stavefix's options (values included) and the inputs."""
    own: Dict[str, str] = {}
    tool: List[str] = []
    inputs: List[str] = []
    i = 0
    while i < len(args):
        a = args[i]
        name, eq, value = a.partition("=")
        if a == "--":
            inputs.extend(args[i + 1:])
            break
        if name in ("--scheduler", "--workers", "--stavefix") or a == "-o" or (a.startswith("-o") and a[2:3] != "-"):
            if a.startswith("-o") and len(a) > 2:
                own["-o"] = a[2:]
            elif eq:
                own[name] = value
            elif i + 1 < len(args):
                own[name] = args[i + 1]
                i += 1
            else:
                raise SystemExit(f"Option {name} needs a value")
        elif a.startswith("--"):
            tool.append(a)
            if name in VALUE_OPTIONS and not eq and i + 1 < len(args):
                tool.append(args[i + 1])
                i += 1
            elif name == "--crop" and not eq and i + 1 < len(args) and args[i + 1] in ("sheet", "music"):
                tool.append(args[i + 1])
                i += 1
        elif a.startswith("-") and len(a) > 1 and a[1].isalpha():
            tool.append(a)  # stavefix answers for it
        else:
            inputs.append(a)
        i += 1
    return own, tool, inputs


def run_task(command: List[str], lines: str) -> str:
    """One task on a worker: stavefix --jobs on a plan's lines; the records it
    printed (a record of failure for each line when the tool could not run)."""
    # The page's process ends with the worker that runs it (util-linux's
    # setpriv sets its parent-death signal), so a lost worker leaves no page
    # being written behind it while the page is given to another.
    setpriv = shutil.which("setpriv")
    if setpriv:
        command = [setpriv, "--pdeathsig", "KILL", *command]
    done = subprocess.run(command, input=lines.encode("utf-8", "surrogateescape"), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    out = done.stdout.decode("utf-8", "surrogateescape")
    if out.count("\n") == lines.count("\n"):
        return out
    records = []
    for line in lines.splitlines():
        r = json.loads(line)
        r["status"] = "failed"
        r["messages"] = done.stderr.decode("utf-8", "surrogateescape") or f"stavefix ended with {done.returncode}"
        records.append(json.dumps(r, ensure_ascii=False) + "\n")
    return "".join(records)


def save(path: str, text: str) -> None:
    """Writes a file under a temporary name beside it, then renames it into place."""
    temp = f"{path}.{os.getpid()}.tmp"
    with open(temp, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, path)


def csv_text(records: List[dict]) -> str:
    """The records as stavefix's CSV: a header, then a row each."""
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\r\n")
    w.writerow(COLUMNS)
    for r in records:
        w.writerow([("%.3f" % r[c]) if c == "seconds" else r[c] for c in COLUMNS])
    return out.getvalue()


def span(seconds: float) -> str:
    """'4 min 05 s' as stavefix prints a time left."""
    s = int(seconds + 0.5)
    if s < 60:
        return f"{s} s"
    if s < 3600:
        return f"{s // 60} min {s % 60:02d} s"
    return f"{s // 3600} h {s % 3600 // 60:02d} min"


def remove_stale_temps(outdir: str, outputs: Sequence[str]) -> None:
    """Temporary files a stopped writer left beside the outputs (.NAME.XXXXXX)."""
    for output in set(outputs):
        folder, name = os.path.split(os.path.join(outdir, output))
        for temp in glob.glob(os.path.join(glob.escape(folder), "." + glob.escape(name) + ".??????")):
            try:
                os.remove(temp)
            except OSError:
                pass


def start_client(own: Dict[str, str]):
    """A client of the scheduler named, or of a local cluster of one worker process per core."""
    from distributed import Client, LocalCluster
    import cloudpickle
    cloudpickle.register_pickle_by_value(sys.modules[__name__])  # workers need not import this module
    if "--scheduler" in own:
        return Client(own["--scheduler"]), None
    workers = int(own.get("--workers", os.cpu_count() or 1))
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    return Client(cluster), cluster


def main(argv: Optional[Sequence[str]] = None) -> int:
    own, tool, inputs = split_args(list(sys.argv[1:] if argv is None else argv))
    outdir = own.get("-o")
    if not outdir or not inputs:
        print("Usage : python3 -m stavefix.cluster [--scheduler ADDRESS] [options] -o OUTDIR INPUT...",
              file=sys.stderr)
        return 2
    if os.path.splitext(outdir)[1].lower() in (".pdf", ".tif", ".tiff") and not os.path.isdir(outdir):
        print(f"The cluster writes into a folder, not one file: {outdir}", file=sys.stderr)
        return 2
    exe = own.get("--stavefix") or shutil.which("stavefix")
    if not exe:
        print("No stavefix tool: give --stavefix PATH or put it on PATH", file=sys.stderr)
        return 2
    exe = os.path.abspath(exe)
    if not any(t == "--threads" or t.startswith("--threads=") for t in tool):
        tool += ["--threads", "1"]  # one page a worker process: its threads would only contend
    plan = subprocess.run([exe, *tool, "--plan", "-o", outdir, "--", *inputs], stdout=subprocess.PIPE)
    if plan.returncode != 0:
        return plan.returncode
    records = [json.loads(line) for line in plan.stdout.decode("utf-8", "surrogateescape").splitlines()]
    todo = [i for i, r in enumerate(records) if r["status"] == "todo"]
    kept = len(records) - len(todo)
    if kept:
        print(f"{kept} page{'' if kept == 1 else 's'} done before, kept; {len(todo)} to do", file=sys.stderr)
    # The pages of one output (a .tif or .pdf of an input) are one task.
    tasks: List[List[int]] = []
    for i in todo:
        if tasks and records[tasks[-1][-1]]["output"] == records[i]["output"]:
            tasks[-1].append(i)
        else:
            tasks.append([i])
    remove_stale_temps(outdir, [records[i]["output"] for i in todo])
    command = [exe, *tool, "--jobs", "-", "-o", outdir]
    failed = 0
    if tasks:
        from distributed import as_completed
        client, cluster = start_client(own)
        start = time.monotonic()
        done = 0
        try:
            with open(os.path.join(outdir, REPORT + ".jsonl"), "a", encoding="utf-8", errors="surrogateescape") as log:
                futures = {}
                for n, t in enumerate(tasks):
                    lines = "".join(json.dumps(records[i], ensure_ascii=False) + "\n" for i in t)
                    f = client.submit(run_task, command, lines, pure=False, key=f"stavefix-page-{n}",
                                      priority=-n)
                    futures[f] = t
                for f in as_completed(futures):
                    t = futures[f]
                    try:
                        out = f.result().splitlines()
                        results = [json.loads(line) for line in out]
                    except Exception as e:  # the task failed on every worker it was given to
                        results = []
                        for i in t:
                            r = dict(records[i], status="failed", messages=f"{type(e).__name__}: {e}")
                            results.append(r)
                    for i, r in zip(t, results):
                        records[i] = r
                        failed += 0 if r["status"] in ("written", "no staves") else 1
                        log.write(json.dumps(r, ensure_ascii=False) + "\n")
                    log.flush()
                    done += len(t)
                    left = len(todo) - done
                    line = f"Progress: {kept + done} of {len(records)} pages done, {failed} failed, {left} left"
                    if left:
                        line += f", about {span((time.monotonic() - start) / done * left)} to go"
                    print(line, file=sys.stderr, flush=True)
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
        remove_stale_temps(outdir, [records[i]["output"] for i in todo])
    save(os.path.join(outdir, REPORT + ".jsonl"), "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in records))
    save(os.path.join(outdir, REPORT + ".csv"), csv_text(records))
    bad = sum(1 for r in records if r["status"] not in ("written", "no staves"))
    blank = sum(1 for r in records if r["status"] == "no staves")
    print(f"Summary: {len(records)} page{'' if len(records) == 1 else 's'}, {len(records) - bad} written, {bad} failed, "
          f"{blank} with no stave found (written as read), {kept} kept from before; report in "
          f"{os.path.join(outdir, REPORT)}.jsonl and .csv", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
