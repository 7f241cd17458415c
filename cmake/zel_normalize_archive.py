"""Rewrites a .zip or .tar.gz that CPack made so that it depends on nothing
but its contents: members in name order, owned by root, dated by
SOURCE_DATE_EPOCH (UTC), compressed with fixed settings. CPack of CMake
3.25 writes them in folder-listing order, with the builder's user and
group, and ZIP dates in the builder's time zone."""
import gzip
import os
import sys
import tarfile
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest date a ZIP entry holds


def normalize_zip(path, epoch):
    date = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in sorted(old.infolist(), key=lambda i: i.filename)]
    with zipfile.ZipFile(path + ".tmp", "w") as new:
        for info, content in entries:
            fresh = zipfile.ZipInfo(info.filename, date)
            fresh.create_system = 3  # Unix: external_attr holds the mode
            fresh.external_attr = info.external_attr
            fresh.compress_type = zipfile.ZIP_STORED if info.is_dir() else zipfile.ZIP_DEFLATED
            new.writestr(fresh, content, compresslevel=9)


def normalize_tar_gz(path, epoch):
    with tarfile.open(path, "r:gz") as old, open(path + ".tmp", "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as new:
        for member in sorted(old.getmembers(), key=lambda m: m.name):
            content = old.extractfile(member) if member.isfile() else None
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.mtime = epoch
            new.addfile(member, content)


def main():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    for path in sys.argv[1:]:
        if path.endswith(".zip"):
            normalize_zip(path, epoch)
        elif path.endswith(".tar.gz"):
            normalize_tar_gz(path, epoch)
        else:
            continue
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
