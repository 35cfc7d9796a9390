# SPDX-License-Identifier: MIT
# Tables kept in version control, checked by a Meson build: the check and
# the update that meson.build runs (see the committed recipe in
# docs/integration.md):
#   python3 dsp_init_tables_committed.py check <folder> <reader header> <build folder> <stamp> <generator> <options>
#   python3 dsp_init_tables_committed.py update <folder> <reader header> <build folder> '' <generator> <options>
# check: the generator's --check on <folder> and a comparison of its copy
# of the reader's header, writing <stamp>.d, a dependency file for Ninja
# that names every file (so a change of one, or its deletion, runs the
# check again); the check itself runs only when the bytes of the
# generator, the header or a file differ from those of the last check that
# passed, which <stamp> records (their SHA-256); it fails naming each file
# that differs or is missing and the update command.  The files are those
# of the layout <options> name (--layout=compact or --layout compact: the
# compact one).
# update: makes <folder>, runs the generator on it and copies the reader's
# header there when its bytes differ.
import filecmp
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys

action, folder, reader, build, stamp = sys.argv[1:6]
command = sys.argv[6:]
copy = os.path.join(folder, 'dsp_init_tables_reader.h')
current = os.path.isfile(copy) and filecmp.cmp(reader, copy, shallow=False)
if action == 'update':
    os.makedirs(folder, exist_ok=True)
    if subprocess.call(command) != 0:
        sys.exit(1)
    if not current:
        shutil.copyfile(reader, copy)
    sys.exit()

# The files of the layout the options ask for: the check compares those,
# so the record and the dependency file name them too.
# (--layout=compact or --layout compact; the last one given counts.)
layout = 'int'
for at, option in enumerate(command[1:], start=1):
    if option.startswith('--layout='):
        layout = option[len('--layout='):]
    elif option == '--layout' and at + 1 < len(command):
        layout = command[at + 1]
prefix = 'dsp_compact_' if layout == 'compact' else 'dsp_init_'
names = (['dsp_init_tables.h'] + [prefix + stem + '0.inc' for stem in ('tpb', 'tpbp', 'tpmb', 'tpmbp')] +
         ['dsp_init_tables_reader.h'])
files = [os.path.join(folder, name) for name in names]
# A path in a dependency file as Ninja reads it: a blank escaped (Meson
# turns a backslash into a slash on the command line, not here).
depends = [stamp + ':'] + files + [reader]
pathlib.Path(stamp + '.d').write_text(' '.join(path.replace(' ', '\\ ') for path in depends) + '\n')


def digest(path):
    """The SHA-256 of the file at path, or False where there is none."""
    return os.path.isfile(path) and hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


identity = ' '.join([str(digest(path)) for path in [command[0], reader] + files] + command[1:])
record = pathlib.Path(stamp)
if record.exists() and record.read_text() == identity:
    sys.exit()
print('Checking the committed DSP tables', flush=True)
ok = subprocess.call(command + ['--check']) == 0
if not current:
    print('dsp_init_tables:', copy, 'differs' if os.path.isfile(copy) else 'is missing', file=sys.stderr)
if not (ok and current):
    record.unlink(missing_ok=True)
    sys.exit('update them with: meson compile -C "' + build + '" update-tables')
record.write_text(identity)
