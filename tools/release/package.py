#!/usr/bin/env python3
"""Writes the release archives and their checksums, the same bytes for the
same inputs and time stamp.

  package.py --version VERSION --commit COMMIT --epoch SECONDS --module FILE.8be --debug FILE.debug
             --source-root DIR --out DIR

writes into --out:
  QuillbrookvantixNative-VERSION-win64.zip        the module, INSTALL.txt and DOCUMENTS below
  QuillbrookvantixNative-VERSION-win64-debug.zip  the module's debug file
  SHA256SUMS                                      both archives, as sha256sum prints them

Every entry has the time SECONDS (UTC, at the zip format's two-second
resolution), the mode of a plain readable file (0644), no owner and no
extra fields; the entries come
in the order above, deflated at level 9. INSTALL.txt (tools/release/INSTALL.txt)
gets the version, the commit text of the module's version resource and the
module's SHA-256 in place of @VERSION@, @COMMIT@ and @MODULE_SHA256@.
"""

import argparse
import hashlib
import pathlib
import sys
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01T00:00:00Z, the first time a zip entry can hold


# What the package holds beside the module and INSTALL.txt: each file under
# the same name as in the source tree, in this order.
DOCUMENTS = ["CHANGELOG.md", "docs/protocol.md", "examples/capture.js"]
INSTALL = "tools/release/INSTALL.txt"


def entry(name, epoch):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(epoch)[:6])
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix: a plain file that anyone may read, whoever unpacks it owns
    info.external_attr = 0o100644 << 16
    return info


def write_zip(path, members, epoch):
    """members: (name in the archive, bytes), in the order they are stored."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in members:
            archive.writestr(entry(name, epoch), data, compresslevel=9)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("--version", "--commit", "--module", "--debug", "--source-root", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--epoch", type=int, required=True)
    arguments = parser.parse_args(argv[1:])
    if arguments.epoch < ZIP_EARLIEST:
        print(f"package.py: the time stamp {arguments.epoch} is before 1980, which a zip entry cannot hold",
              file=sys.stderr)
        return 1

    module = pathlib.Path(arguments.module)
    debug = pathlib.Path(arguments.debug)
    module_bytes = module.read_bytes()
    root = pathlib.Path(arguments.source_root)
    install = (root / INSTALL).read_text(encoding="utf-8")
    install = (install.replace("@VERSION@", arguments.version).replace("@COMMIT@", arguments.commit)
               .replace("@MODULE_SHA256@", sha256(module_bytes)))

    out = pathlib.Path(arguments.out)
    out.mkdir(parents=True, exist_ok=True)
    stem = f"QuillbrookvantixNative-{arguments.version}-win64"
    package = out / f"{stem}.zip"
    debug_package = out / f"{stem}-debug.zip"
    write_zip(package, [
        (module.name, module_bytes),
        ("INSTALL.txt", install.encode("utf-8")),
        *((name, (root / name).read_bytes()) for name in DOCUMENTS),
    ], arguments.epoch)
    write_zip(debug_package, [(debug.name, debug.read_bytes())], arguments.epoch)
    sums = "".join(f"{sha256(path.read_bytes())}  {path.name}\n" for path in (package, debug_package))
    (out / "SHA256SUMS").write_text(sums, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
