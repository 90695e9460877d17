#!/usr/bin/env python3
"""Lists the files that commits set back to an earlier version of themselves.

usage: find-reverted-files.py [<revision range>...]   (default: HEAD)

For every commit of the range (git rev-list syntax, e.g. main..branch), each
file the commit changed whose new content is byte for byte a blob that the
same path had in an older commit of the commit's ancestry (other than the
immediate parent's, or any parent's for a merge). Such a commit usually
copied an old file over newer work: everything that landed on the file in
between is gone. A revert named as such shows too; its subject tells.

One line per file: the commit, the path, the older commit whose version it
equals (the newest such ancestor) and the commit's subject; a commit that
puts back the version an earlier set-back replaced (restoring a loss) is
marked "(undoes <commit>)". The empty file is left out. Exit status 0 when nothing is found, 1 when something is, 2 on
a usage or git error. One pass of git log over the ancestry of the range's
tips: the whole history of a repository of a few thousand commits takes
seconds.
"""
import subprocess
import sys

EMPTY_BLOB = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"
NULL_BLOB = "0" * 40


def git(*args):
    run = subprocess.run(("git",) + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        sys.stderr.write(run.stderr.decode("utf-8", "replace"))
        sys.exit(2)
    return run.stdout.decode("utf-8", "surrogateescape")


def unquote(path):
    """A path as git log prints it (C-quoted when it holds odd bytes)."""
    if not path.startswith('"'):
        return path
    raw = path[1:-1].encode("utf-8", "surrogateescape").decode("unicode_escape")
    return raw.encode("latin-1").decode("utf-8", "surrogateescape")


def read_history(tips):
    """The commits reachable from tips, parents first: a list of
    (hash, parents, subject, [(path, parents' blobs, new blob)]) with the
    files each commit changed against every parent (a merge lists only those
    it made anew)."""
    out = git("log", "--reverse", "--topo-order", "--raw", "-c", "--no-abbrev", "--no-renames",
              "--format=%x00%H %P%x01%s", *tips)
    commits = []
    for record in out.split("\0")[1:]:
        head, _, rest = record.partition("\x01")
        subject, _, raw = rest.partition("\n")
        ids = head.split()
        files = []
        for line in raw.splitlines():
            if not line.startswith(":"):
                continue
            info, _, path = line.partition("\t")
            fields = info.split()
            # ":mode... blob... status": the new blob is the last blob.
            colons = len(info) - len(info.lstrip(":"))
            blobs = fields[colons + 1:-1]
            files.append((unquote(path), blobs[:-1], blobs[-1]))
        commits.append((ids[0], ids[1:], subject, files))
    return commits


def main():
    args = sys.argv[1:] or ["HEAD"]
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        return 0
    wanted = set(git("rev-list", *args).split())
    tips = [r for r in git("rev-parse", *args).split() if not r.startswith("^")]
    if not wanted or not tips:
        return 0
    commits = read_history(tips)

    order = {}  # commit -> its index
    ancestry = []  # index -> bit set of the commit and all its ancestors
    seen = {}  # (path, blob) -> the indexes of the commits that made it
    set_back = {}  # (path, blob) -> the commit that set the path back to it
    found = 0
    for index, (commit, parents, subject, files) in enumerate(commits):
        bits = 1 << index
        for parent in parents:
            if parent in order:
                bits |= ancestry[order[parent]]
        order[commit] = index
        ancestry.append(bits)
        for path, before, blob in files:
            if blob == NULL_BLOB:
                continue
            makers = seen.setdefault((path, blob), [])
            older = [m for m in makers if bits >> m & 1] if blob != EMPTY_BLOB else []
            if older:
                undone = [set_back[(path, b)] for b in before if (path, b) in set_back]
                set_back[(path, blob)] = commit
                if commit in wanted:
                    found += 1
                    note = "(undoes %s) " % undone[0][:10] if undone else ""
                    print("%s %s = %s  %s%s" % (commit[:10], path, commits[max(older)][0][:10], note, subject))
            makers.append(index)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
