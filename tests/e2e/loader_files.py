"""Which shared libraries a kelhost run loaded, from the loader's list of the files it opened
(LD_DEBUG=files)."""
import os
import shutil
import subprocess


def loaded(kelhost, job, out, libraries, cwd=None):
    """The libraries of the given names a run of the job loaded, and the problem of a run that
    failed (None when it ran)."""
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    log = out / "loader"
    done = subprocess.run([kelhost, str(job), "-o", str(out / "files")], capture_output=True,
                          text=True, cwd=cwd,
                          env=dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=str(log)))
    opened = "".join(path.read_text(errors="replace") for path in out.glob("loader.*"))
    names = [name for name in libraries if name in opened]
    if done.returncode != 0:
        return names, f"{job.name}: kelhost ended with {done.returncode}: {done.stderr.strip()}"
    if not opened:
        return names, f"{job.name}: the loader listed no file"
    return names, None
