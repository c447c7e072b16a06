#!/usr/bin/env python3
"""Proves that a rewrite of includes changed no translation unit: preprocesses every source of two
configured builds (before and after the rewrite) and compares the texts.

Each build folder needs only `cmake` to have run (compile_commands.json); nothing is compiled.
Sources generated in a build folder (moc output) are skipped; the `#include "x.moc"` files they make
are replaced on both sides by the same empty stand-in, so the trees need not be built. The path of
each tree is replaced by one placeholder, so two copies of the tree in different folders compare
equal. Line markers are dropped (-P): a header found through another include folder under the same
path gives the same text, a different header does not.

Usage: same_preprocessed.py BEFORE_BUILD AFTER_BUILD [--jobs N] [--keep DIR] [--only REGEX]
Exit status: 0 every source preprocesses to the same text on both sides, 1 otherwise.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROP_ALONE = {"-c", "-MD", "-MMD", "-M", "-MM", "-MP"}


def source_root(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.realpath(line.split("=", 1)[1].strip())
    raise SystemExit(f"{build}: no CMAKE_HOME_DIRECTORY in CMakeCache.txt")


def commands(build):
    root = source_root(build)
    build = os.path.realpath(build)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = {}
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path.startswith(build + os.sep) or not path.startswith(root + os.sep):
            continue  # generated in the build folder
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if os.path.basename(args[0]) == "ccache":
            args = args[1:]
        kept, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a in DROP_WITH_VALUE:
                skip = True
            elif a in DROP_ALONE or a == e["file"] or os.path.realpath(os.path.join(e["directory"], a)) == path:
                pass
            else:
                kept.append(a)
        # A source compiled into several targets is keyed by its flags too.
        key = (os.path.relpath(path, root), hashlib.sha1(" ".join(
            a.replace(root, "@ROOT@").replace(build, "@BUILD@") for a in kept
            if not a.startswith("-I") and a != "-isystem").encode()).hexdigest()[:8])
        found[key] = (e["directory"], kept, path)
    return root, build, found


def preprocess(directory, args, path, stub, root, build):
    cmd = [args[0], "-I", stub] + args[1:] + ["-E", "-P", path]
    run = subprocess.run(cmd, cwd=directory, capture_output=True)
    if run.returncode != 0:
        return None, run.stderr.decode(errors="replace")[-2000:]
    text = run.stdout.decode(errors="replace").replace(build, "@BUILD@").replace(root, "@ROOT@")
    return text, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="write the texts of differing sources here")
    parser.add_argument("--only", help="compare only the sources whose path (from the root) matches this regex")
    args = parser.parse_args()

    sides = [commands(args.before), commands(args.after)]
    keys_before, keys_after = set(sides[0][2]), set(sides[1][2])
    only = sorted(keys_before ^ keys_after)
    for k in only:
        print(f"only {'before' if k in keys_before else 'after'}: {k[0]}")
    common = sorted(keys_before & keys_after)
    if args.only:
        common = [k for k in common if re.search(args.only, k[0])]

    stub = tempfile.mkdtemp(prefix="same_preprocessed_")
    for root, _, found in sides:
        for _, _, path in found.values():
            with open(path, encoding="utf-8", errors="replace") as f:
                for m in re.finditer(r'^\s*#\s*include\s*"([^"/]+\.moc)"', f.read(), re.M):
                    open(os.path.join(stub, m.group(1)), "w").close()

    def compare(key):
        texts = []
        for root, build, found in sides:
            directory, cmd, path = found[key]
            text, error = preprocess(directory, cmd, path, stub, root, build)
            if error is not None:
                return key, f"fails to preprocess in {root}:\n{error}", None
            texts.append(text)
        return key, None if texts[0] == texts[1] else "differs", texts

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for key, problem, texts in pool.map(compare, common):
            if problem:
                failures += 1
                print(f"{key[0]}: {problem}")
                if args.keep and texts:
                    os.makedirs(args.keep, exist_ok=True)
                    stem = key[0].replace("/", "_")
                    for side, text in zip(("before", "after"), texts):
                        with open(os.path.join(args.keep, f"{stem}.{side}.ii"), "w") as f:
                            f.write(text)
    print(f"same_preprocessed: {len(common) - failures} of {len(common)} sources preprocess to the same text"
          + (f", {len(only)} on one side only" if only else ""))
    return 1 if failures or only else 0


if __name__ == "__main__":
    sys.exit(main())
