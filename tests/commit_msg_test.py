#!/usr/bin/env python3
"""Checks the commit-msg hook (.githooks/commit-msg) on a table of messages:
a subject of 72 characters passes and one of 73 does not, a body must come
after a blank line, and git's comment lines are left out.

    commit_msg_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

CASES = [
    # (what, message, passes)
    ('a subject alone', 'Docs: a short README\n', True),
    ('a subject and a body', 'Docs: a short README\n\nThe README had grown.\n', True),
    ('72 characters', 'x' * 72 + '\n', True),
    ('73 characters', 'x' * 73 + '\n', False),
    ('72 characters, some of them not ASCII', 'é' * 72 + '\n', True),
    ('the body straight after the subject', 'Docs: a short README\nThe README had grown.\n', False),
    ("git's comments before the subject", '# Please enter the commit message\nDocs: a short README\n', True),
    ('a long line in a comment', 'Docs\n\n# ' + 'x' * 100 + '\n', True),
    ('no line end', 'Docs: a short README', True),
]


def main(top):
    hook = os.path.join(top, '.githooks', 'commit-msg')
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'COMMIT_EDITMSG')
        for what, message, passes in CASES:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(message)
            run = subprocess.run(['sh', hook, path], capture_output=True, text=True)
            if (run.returncode == 0) != passes:
                failures += 1
                print(f'{what}: the hook {"refused" if passes else "let through"} it: {run.stderr.strip()}')
            elif not passes and not run.stderr.strip():
                failures += 1
                print(f'{what}: refused without saying why')
    print(f'commit-msg hook: {len(CASES) - failures} of {len(CASES)} cases as they should be')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')))
