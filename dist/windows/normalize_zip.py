#!/usr/bin/env python3
"""Writes a zip file again so that its bytes depend only on its contents.

Usage: normalize_zip.py ZIP

The entries come in name order (not in the order the file system listed
them), and each carries the time SOURCE_DATE_EPOCH names, in UTC (a zip
entry's time has no time zone, and the zip tools write the local one).
Without SOURCE_DATE_EPOCH the entries keep their times. Each entry's bytes,
permissions and compression stay as they were; the extra fields, which only
repeat times and owners, are left out. Only the standard library is used.
"""

import os
import sys
import time
import zipfile


def main():
    path = sys.argv[1]
    epoch = os.environ.get('SOURCE_DATE_EPOCH')
    # The earliest time a zip entry can hold is 1980-01-01.
    fixed = time.gmtime(max(int(epoch), 315532800))[:6] if epoch else None
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info))
                   for info in sorted(source.infolist(),
                                      key=lambda i: i.filename.encode())]
    temporary = path + '.normalizing'
    with zipfile.ZipFile(temporary, 'w') as target:
        for old, data in entries:
            info = zipfile.ZipInfo(old.filename,
                                   date_time=fixed or old.date_time)
            info.compress_type = old.compress_type
            info.external_attr = old.external_attr
            info.create_system = old.create_system
            target.writestr(info, data)
    os.replace(temporary, path)
    return 0


if __name__ == '__main__':
    sys.exit(main())
