#!/usr/bin/env python3
"""Fails when a compile definition names the checkout or the build folder.

CI builds in a fresh clone in another folder and compiles from the cache
that the last run left (ccache, CCACHE_BASEDIR at the checkout). ccache
rewrites the paths of a compile line's own arguments (-I, the source, -o)
relative to the working folder, but not a path inside a definition's value:
such a definition, and everything that includes it, compiles anew in every
clone. Paths a program needs at run time are named relative to it
(tv_define_path_from_program in cmake/TvLibrary.cmake) or given by CTest.

Usage: compile-lines-name-no-folder.py COMPILE_COMMANDS_JSON FOLDER...
"""
import json
import shlex
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as file:
        commands = json.load(file)
    folders = [folder.rstrip("/") for folder in sys.argv[2:]]
    found = set()
    for entry in commands:
        words = shlex.split(entry["command"])
        for index, word in enumerate(words):
            definition = word[2:] if word.startswith("-D") else None
            if word == "-D" and index + 1 < len(words):
                definition = words[index + 1]
            if definition and any(folder in definition for folder in folders):
                found.add(definition)
    for definition in sorted(found):
        print(f"a compile definition names a folder of this build: -D{definition}")
    print(f"{len(commands)} compile lines, {len(found)} definitions naming {', '.join(folders)}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
