#!/usr/bin/env python3
"""The road's sample trees: make one, change one, and compare two fact for fact.

  tree.py make DIR [--files N] [--big-mb M] [--owner USER]
  tree.py change DIR [--owner USER] [--percent P]
  tree.py compare SOURCE TARGET [--owner] [--xattrs] [--exact-times] [--no-dir-times]
  tree.py facts DIR

The sample tree holds nested directories, many small files, one large file,
names with spaces and non-ASCII characters, symbolic links, a file with
extended attributes and a POSIX ACL, an empty directory and an empty file.
Contents are drawn from a fixed seed, so two trees made alike are alike.

The comparison covers the root folders too. Directories' (the root among
them) and links' modification times are compared to the nanosecond unless
--no-dir-times leaves them out. Files' modification times are compared to
the second; --exact-times compares them to the nanosecond too.
"""
import argparse
import hashlib
import os
import pwd
import random
import stat
import struct
import sys

XATTR_FILE = "attributes/with xattrs and acl.txt"
LINKS = {"to a folder": "../level0", "dangling": "nothing is here",
         "out of the tree": "/etc/os-release", "out and back": "../../source/readme.txt"}
ACL_NAME = "system.posix_acl_access"

# Tags and permissions of the kernel's POSIX ACL extended attribute.
ACL_VERSION = 2
ACL_USER_OBJ, ACL_USER, ACL_GROUP_OBJ, ACL_GROUP, ACL_MASK, ACL_OTHER = 1, 2, 4, 8, 16, 32
ACL_UNDEFINED_ID = 0xFFFFFFFF


def acl_bytes(entries):
    """The xattr form of an ACL: a version word, then (tag, perm, id) entries."""
    data = struct.pack("<I", ACL_VERSION)
    for tag, perm, ident in entries:
        data += struct.pack("<HHI", tag, perm, ident)
    return data


def write_file(path, data, mode=0o644, mtime=None):
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, mode)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def small_content(rng, index):
    size = rng.choice([0, 1, 17, 100, 512, 1000, 4096, 8191, 12000, 16384])
    head = f"file {index}\n".encode()
    return (head + rng.randbytes(size))[:size]


def big_content(path, megabytes, seed):
    rng = random.Random(seed)
    block = rng.randbytes(1 << 20)
    with open(path, "wb") as out:
        for i in range(megabytes):
            # Each MiB differs, so no block repeats at the same offset.
            out.write(struct.pack("<Q", i) + block[8:])


def make(root, files, big_mb, owner):
    rng = random.Random(58)
    base = 1_600_000_000
    os.makedirs(root, exist_ok=True)
    dirs = []
    for a in range(6):
        for b in range(5):
            d = os.path.join(root, f"level{a}", f"sub {b}", "deeper")
            os.makedirs(d, exist_ok=True)
            dirs.append(os.path.dirname(d))
            dirs.append(d)
    for i in range(files):
        d = dirs[i % len(dirs)]
        name = f"small_{i:05d}.dat" if i % 7 else f"small file {i:05d}.txt"
        mode = 0o600 if i % 11 == 0 else (0o755 if i % 13 == 0 else 0o644)
        write_file(os.path.join(d, name), small_content(rng, i), mode, base + i * 37)
    special = os.path.join(root, "names")
    os.makedirs(special, exist_ok=True)
    for name in ["with spaces in it.txt", "été à Zürich.txt", "日本語のファイル.txt",
                 "Ünïcödé dir/ñ.txt"]:
        path = os.path.join(special, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_file(path, name.encode() * 10, 0o644, base + 5)
    write_file(os.path.join(root, "empty file"), b"", 0o644, base + 6)
    os.makedirs(os.path.join(root, "empty directory"), exist_ok=True)
    write_file(os.path.join(root, "readme.txt"), b"the road's sample tree\n", 0o644, base + 7)
    # Hidden names travel unless the job asks to ignore them.
    write_file(os.path.join(root, ".hidden-file"), b"a hidden file\n", 0o644, base + 10)
    hidden_dir = os.path.join(root, ".hidden directory")
    os.makedirs(hidden_dir, exist_ok=True)
    write_file(os.path.join(hidden_dir, "inside.txt"), b"below a hidden directory\n", 0o644,
               base + 11)
    os.symlink("readme.txt", os.path.join(root, "link to readme"))
    # Links travel as links: to a folder, to nothing, out of the tree.
    links = os.path.join(root, "links")
    os.makedirs(links, exist_ok=True)
    for name, to in LINKS.items():
        os.symlink(to, os.path.join(links, name))
    attributed = os.path.join(root, XATTR_FILE)
    os.makedirs(os.path.dirname(attributed), exist_ok=True)
    write_file(attributed, b"a file with extended attributes\n", 0o640, base + 8)
    os.setxattr(attributed, "user.vx.origin", b"controller")
    os.setxattr(attributed, "user.vx.colour", b"violet")
    if big_mb > 0:
        big = os.path.join(root, "large", "big file.bin")
        os.makedirs(os.path.dirname(big), exist_ok=True)
        big_content(big, big_mb, 4242)
        os.utime(big, (base + 9, base + 9))
    uid, gid = owner_ids(owner)
    for path in walk(root):
        os.lchown(path, uid, gid)
    os.chown(root, uid, gid)
    # The ACL names the owner's user entry, so it is set after the chown.
    os.setxattr(attributed, ACL_NAME, acl_bytes([
        (ACL_USER_OBJ, 6, ACL_UNDEFINED_ID), (ACL_USER, 4, uid if uid >= 0 else 0),
        (ACL_GROUP_OBJ, 4, ACL_UNDEFINED_ID), (ACL_MASK, 4, ACL_UNDEFINED_ID),
        (ACL_OTHER, 0, ACL_UNDEFINED_ID)]))


def change(root, owner, percent=None):
    """Changes a few files (or PERCENT of the small ones), adds some and
    deletes some, as a user would."""
    rng = random.Random(59)
    smalls = sorted(p for p in walk(root) if os.path.basename(p).startswith("small"))
    if percent:
        count = max(1, round(len(smalls) * percent / 100))
        changed = smalls[::max(1, len(smalls) // count)][:count]
    else:
        changed = smalls[::97][:20]
    for path in changed:
        with open(path, "ab") as out:
            out.write(b"changed " + rng.randbytes(64))
        st = os.stat(path)
        os.utime(path, (st.st_atime, st.st_mtime + 100))
    # A link turned to another file.
    relinked = os.path.join(root, "link to readme")
    if os.path.islink(relinked):
        os.unlink(relinked)
        os.symlink("empty file", relinked)
    deleted = smalls[50::211][:10]
    for path in deleted:
        if path not in changed:
            os.unlink(path)
    added = []
    for i in range(15):
        path = os.path.join(root, "level1", "new files", f"added {i}.txt")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_file(path, f"added {i}\n".encode() * (i + 1))
        added.append(path)
    uid, gid = owner_ids(owner)
    if os.path.islink(relinked):
        os.lchown(relinked, uid, gid)
    os.lchown(os.path.join(root, "level1", "new files"), uid, gid)
    for path in added:
        os.lchown(path, uid, gid)
    print(f"changed {len(changed)}, deleted {len(deleted)}, added {len(added)}")


def owner_ids(owner):
    if not owner:
        return -1, -1
    entry = pwd.getpwnam(owner)
    return entry.pw_uid, entry.pw_gid


def walk(root):
    for top, dirs, names in os.walk(root):
        for name in sorted(dirs + names):
            yield os.path.join(top, name)


def facts(path, owner, xattrs, exact_times=False, dir_times=False):
    """What the target must agree with the source on, for one item."""
    st = os.lstat(path)
    kind = stat.S_IFMT(st.st_mode)
    fact = {"mode": oct(stat.S_IMODE(st.st_mode))}
    if exact_times or (dir_times and (stat.S_ISDIR(kind) or stat.S_ISLNK(kind))):
        fact["mtime"] = st.st_mtime_ns
    if stat.S_ISLNK(kind):
        fact["type"] = "link"
        fact["to"] = os.readlink(path)
        del fact["mode"]
    elif stat.S_ISDIR(kind):
        fact["type"] = "dir"
    elif stat.S_ISREG(kind):
        fact["type"] = "file"
        fact["size"] = st.st_size
        if not exact_times:
            fact["mtime"] = int(st.st_mtime)
        digest = hashlib.sha256()
        with open(path, "rb") as data:
            for chunk in iter(lambda: data.read(1 << 20), b""):
                digest.update(chunk)
        fact["sha256"] = digest.hexdigest()
    else:
        fact["type"] = "other"
    if owner:
        fact["owner"] = (st.st_uid, st.st_gid)
    if xattrs and not stat.S_ISLNK(kind):
        fact["xattrs"] = {n: os.getxattr(path, n) for n in sorted(os.listxattr(path))}
    return fact


def tree_facts(root, owner=False, xattrs=False, exact_times=False, dir_times=False):
    """Every item's facts by its relative name; the root folder is "."."""
    items = {".": facts(root, owner, xattrs, exact_times, dir_times)}
    for p in walk(root):
        items[os.path.relpath(p, root)] = facts(p, owner, xattrs, exact_times, dir_times)
    return items


def compare(source, target, owner, xattrs, exact_times=False, dir_times=True):
    a = tree_facts(source, owner, xattrs, exact_times, dir_times)
    b = tree_facts(target, owner, xattrs, exact_times, dir_times)
    problems = []
    for name in sorted(set(a) | set(b)):
        if name not in b:
            problems.append(f"missing on the target: {name}")
        elif name not in a:
            problems.append(f"only on the target: {name}")
        elif a[name] != b[name]:
            keys = sorted(k for k in set(a[name]) | set(b[name]) if a[name].get(k) != b[name].get(k))
            for k in keys:
                problems.append(f"{name}: {k} {a[name].get(k)!r} != {b[name].get(k)!r}")
    for line in problems[:50]:
        print(line)
    if len(problems) > 50:
        print(f"... and {len(problems) - 50} more differences")
    print(f"{len(a)} items compared, {len(problems)} differences")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("dir")
    m.add_argument("--files", type=int, default=3000)
    m.add_argument("--big-mb", type=int, default=300)
    m.add_argument("--owner", default="")
    c = sub.add_parser("change")
    c.add_argument("dir")
    c.add_argument("--owner", default="")
    c.add_argument("--percent", type=float, default=None)
    k = sub.add_parser("compare")
    k.add_argument("source")
    k.add_argument("target")
    k.add_argument("--owner", action="store_true")
    k.add_argument("--xattrs", action="store_true")
    k.add_argument("--exact-times", action="store_true")
    k.add_argument("--no-dir-times", dest="dir_times", action="store_false")
    f = sub.add_parser("facts")
    f.add_argument("dir")
    args = parser.parse_args()
    if args.command == "make":
        make(args.dir, args.files, args.big_mb, args.owner)
    elif args.command == "change":
        change(args.dir, args.owner, args.percent)
    elif args.command == "compare":
        return compare(args.source, args.target, args.owner, args.xattrs, args.exact_times,
                       args.dir_times)
    elif args.command == "facts":
        for name, fact in tree_facts(args.dir, True, True).items():
            print(name, fact)
    return 0


if __name__ == "__main__":
    sys.exit(main())
