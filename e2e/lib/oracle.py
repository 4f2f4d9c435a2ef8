#!/usr/bin/env python3
"""The names oracle's trees: drawn from a seed, made, changed, compared
with what rsync -a makes of them, and shrunk.

  oracle.py generate --seed N --out SPEC [--size small|full]
  oracle.py make SPEC DIR --owner USER [--part tree|roots|extras|links]
  oracle.py mutate SPEC --seed N --out ROUND
  oracle.py apply ROUND DIR --owner USER
  oracle.py userlist SPEC OUT
  oracle.py filter SPEC include|exclude
  oracle.py select SPEC REF --by userlist|include|exclude --implied OUT
  oracle.py compare EXPECTED ACTUAL [--excluded REPORT]... [--spec SPEC]
                    [--engine E] [--mode M] [--step S] [--implied FILE]
                    [--exact-times] [--no-refused] [--left-out FILE]
  oracle.py follow SRC REF --setting NAME --left-out OUT [--list LIST --implied OUT]
  oracle.py link-settings
  oracle.py roots SPEC DIR --owner USER
  oracle.py quote PATH
  oracle.py shrink SPEC --test COMMAND --out SMALL [--runs N]
  oracle.py names SPEC

A spec is JSON; every name, link text, content and attribute value in it is
hex, since names hold any byte but "/" and NUL. Each entry carries the
class of name it stands for, so a difference says which class broke.

What the comparison holds the target to (the job keeps permissions,
owners, user.vx.colour, user.vx.origin and the access ACL):
  - type, contents (SHA-256), mode (all 12 bits), owner and group, the
    link's text, the two kept attributes and the access ACL of every entry,
    the root folder among them;
  - files' modification times to the second (the express engine's time
    request carries whole seconds; --exact-times asks for nanoseconds, as a
    rollback must put back what was there);
  - directories' and links' modification times to the nanosecond: the job
    sets them after its transfer and deletions, as rsync -a does;
  - folders that a user list or an include filter does not name but that
    lead to an entry it names (--implied) by type alone: the job makes
    them on the way, and neither rsync nor the list says what they hold.
An entry of the reference missing from the target is no difference when
the job's exclusion report names it or a folder above it. Entries no
list can carry (a control character in the name) and sockets, pipes and
devices must be missing and named. Names like the engines' partial copies
(".NAME.zlpart", ".NAME.vxpart.N.N.N") are the user's files, in the source
and in the target alike: held to the same as any other.

Where the job follows links (--left-out, from "follow"), the reference is
rsync's copy with -L (--copy-dirlinks where only links to folders are
followed): a folder reached through a link is entered once on its way, so
a link to a folder above it, or out of the source, is left out, as is a
followed link to nothing. What the settings leave out must be missing from
the target and named in the exclusion report.
"""
import argparse
import hashlib
import json
import os
import pwd
import random
import socket
import stat
import struct
import subprocess
import sys
import tempfile

KEPT_XATTRS = ("user.vx.colour", "user.vx.origin")
ACL_ACCESS = "system.posix_acl_access"
ACL_VERSION = 2
ACL_USER_OBJ, ACL_USER, ACL_GROUP_OBJ, ACL_GROUP, ACL_MASK, ACL_OTHER = 1, 2, 4, 8, 16, 32
ACL_UNDEFINED_ID = 0xFFFFFFFF
BASE_TIME = 1_500_000_000
# Room left for the absolute root of a tree: its 4,000-byte path is
# relative, this much shorter (the road's roots stay below it).
ROOT_ROOM = 100
LONG_PATH = 4000 - ROOT_ROOM
REFUSED_TYPES = ("socket", "fifo", "device")
# Bytes a filter's pattern takes as wildcards ("[" opens a set).
WILDCARDS = b"*?[]"
# The folder beside the source root that a link of the tree leads to.
OUTSIDE_FOLDER = b"outside folder"
# The top folders of the tree that hold its links.
LINK_FOLDERS = (b"links", b"loops")


def hx(data):
    return data.hex()


def unhx(text):
    return bytes.fromhex(text)


def printable(name):
    """A name as plain text: printable ASCII stays, "\\" doubles, the rest
    is \\xNN."""
    out = []
    for byte in name:
        if byte == 0x5C:
            out.append("\\\\")
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append(f"\\x{byte:02X}")
    return "".join(out)


def listable(name):
    """The system's rule for names its file lists carry: no control
    character (a byte below 0x20, or DEL)."""
    return all(b >= 0x20 and b != 0x7F for b in name)


def escaped_forms(name):
    """The forms an exclusion report may name an entry in: as it is, and
    with control characters escaped (\\n, \\r, \\t, \\xNN), with 0xFF or
    with every byte above 0x7F escaped as well."""
    forms = {name}
    for high in ("kept", "ff", "all"):
        out = bytearray()
        for byte in name:
            escape_high = (high == "all" and byte >= 0x80) or (high == "ff" and byte == 0xFF)
            if byte == 0x0A:
                out += b"\\n"
            elif byte == 0x0D:
                out += b"\\r"
            elif byte == 0x09:
                out += b"\\t"
            elif byte < 0x20 or byte == 0x7F or escape_high:
                out += f"\\x{byte:02X}".encode()
            else:
                out.append(byte)
        forms.add(bytes(out))
    return forms


def acl_bytes(entries):
    data = struct.pack("<I", ACL_VERSION)
    for tag, perm, ident in entries:
        data += struct.pack("<HHI", tag, perm, ident)
    return data


def acl_entries(data):
    """The ACL's entries as (tag, perm, id) from its attribute's bytes."""
    if len(data) < 4:
        return []
    return [struct.unpack_from("<HHI", data, at) for at in range(4, len(data) - 7, 8)]


def owner_ids(owner):
    if not owner:
        return os.getuid(), os.getgid()
    entry = pwd.getpwnam(owner)
    return entry.pw_uid, entry.pw_gid


def nobody_uid():
    try:
        return pwd.getpwnam("nobody").pw_uid
    except KeyError:
        return 65534


# ---- generating ----

class Draw:
    """The tree being drawn: its entries by path, each with its class."""

    def __init__(self, rng):
        self.rng = rng
        self.entries = {}
        self.order = []

    def add(self, path, kind, cls, **facts):
        assert path not in self.entries, path
        parent = os.path.dirname(path)
        if parent and parent not in self.entries:
            self.add(parent, "dir", cls)
        entry = {"path": path, "type": kind, "class": cls}
        entry.update(facts)
        self.entries[path] = entry
        self.order.append(path)
        return entry

    def size(self):
        return self.rng.choice([0, 0, 1, 17, 100, 512, 1000, 4096])

    def file(self, path, cls, data=None, mode=None):
        rng = self.rng
        if mode is None:
            mode = rng.choice([0o644] * 5 + [0o755, 0o600, 0o664, 0o444])
        if data is not None:
            return self.add(path, "file", cls, data=data, mode=mode)
        return self.add(path, "file", cls, fill=[self.rng.randrange(1 << 30), self.size()],
                        mode=mode)

    def odd(self, path, cls, folder_share=0.3):
        """An odd name, as a file or (now and then) as a folder holding a
        plain file and perhaps another odd name."""
        if self.rng.random() < folder_share:
            self.add(path, "dir", cls)
            self.file(path + b"/f", cls)
            return path + b"/"
        self.file(path, cls)
        return None


def name_classes(rng, size):
    """(class, name) pairs: every class of odd name at least once."""
    names = []
    # Every byte but "/" and NUL, mixed: in runs of 16, the control
    # characters apart (no list can carry them).
    usable = [b for b in range(0x20, 0x100) if b not in (0x2F, 0x7F)]
    for at in range(0, len(usable), 16):
        names.append(("bytes-mixed", b"m" + bytes(usable[at:at + 16])))
    control = list(range(0x01, 0x20)) + [0x7F]
    names.append(("control", b"c" + bytes(control[:16])))
    names.append(("control", b"c" + bytes(control[16:])))
    names.append(("control", b"line\nbreak"))
    # Bytes alone: all of them in the full size, the telling ones in the
    # small one.
    alone = [b for b in range(0x01, 0x100) if b not in (0x2E, 0x2F)]
    if size == "small":
        alone = [0x20, 0x5C, 0x2D, 0x7E, 0x3A, 0x2A, 0x22, 0x27, 0x80, 0xC3, 0xFF, 0x7F, 0x0A]
    for b in alone:
        names.append(("control" if b < 0x20 or b == 0x7F else "bytes-alone", bytes([b])))
    for name in [b" lead", b"trail ", b" ", b"  ", b"   ", b" both ", b".x", b"x.", b"...",
                 b". ", b" .", b".. ", b" ..", b"x..", b"..x", b"... ", b"a . b", b"-"]:
        names.append(("blanks-dots", name))
    for name in [b"\\x", b"x\\", b"a\\\\b", b"\\\\", b"x\\..\\y", b"..\\x", b"a\\..", b"\\\\srv\\x",
                 b"C:\\x", b"c:", b"\\.", b".\\", b"\\..", b"..\\", b"x\\.\\y", b"\\", b"a\\ b ",
                 b" \\ "]:
        names.append(("backslash", name))
    for name in [b"*", b"?", b"[ab]", b"{a,b}", b"\"q\"", b"'s'", b"a*b?c", b"[", b"]", b"{", b"}",
                 b"%s%n", b"$HOME", b"`x`", b";x", b"a,b", b"(p)", b"~x", b"#x", b"!x", b"&"]:
        names.append(("wild-quotes", name))
    for name in [b"-x", b"--rf", b"-r f", b"--"]:
        names.append(("dash", name))
    for name in [b"\xc3(", b"\xff", b"\xc0\xaf", b"\xed\xa0\x80", b"\xe2\x82", b"\x80x", b"x\xfe",
                 b"\xf8\x88\x80\x80\x80"]:
        names.append(("utf8-invalid", name))
    for name in ["été à Zürich".encode(), "日本語".encode(), "ñ dir".encode(), "\u00a0nbsp".encode(),
                 "e\u0301".encode()]:
        names.append(("utf8-valid", name))
    for length in ([250, 255] if size == "small" else [250, 251, 252, 253, 254, 255]):
        names.append(("long-name", (b"L%d-" % length).ljust(length, b"n")))
    # A long name that ends inside its multi-byte characters' room.
    names.append(("long-name", ("é" * 127).encode() + b"x"))
    if size == "small":
        rng.shuffle(names)
        # One of each class, and a handful more, keep the job quick.
        seen, kept = set(), []
        for cls, name in names:
            if cls not in seen or rng.random() < 0.45:
                seen.add(cls)
                kept.append((cls, name))
        names = kept
    return names


def long_path(rng):
    """A relative path of LONG_PATH bytes in names of up to 255 bytes,
    ending in a file."""
    count = -(-LONG_PATH // 256)
    parts = []
    room = LONG_PATH - (count - 1)
    for i in range(count):
        length = room // count + (i < room % count)
        parts.append(((b"P%d" % i) + b"\\ " * (i % 2)).ljust(length, b"p"))
    return b"/".join(parts)


def draw_links(draw):
    """Links to files, folders, nothing, out of the tree, loops, chains,
    "." and ".."; each in a folder of its own class."""
    d = draw
    d.file(b"links/target.txt", "plain")
    d.add(b"links/folder", "dir", "plain")
    d.file(b"links/folder/in.txt", "plain")
    d.add(b"links/to-file", "link", "link-file", to=b"target.txt")
    d.add(b"links/to-folder", "link", "link-dir", to=b"folder")
    d.add(b"links/to-folder-slash", "link", "link-dir", to=b"folder/")
    d.add(b"links/to-nothing", "link", "link-dangling", to=b"nothing is here")
    d.add(b"links/out-absolute", "link", "link-out", to=b"/etc/os-release")
    d.add(b"links/out-relative", "link", "link-out", to=b"../../outside the tree")
    # A folder beside the source root (the links step makes it).
    d.add(b"links/out-folder", "link", "link-out", to=b"../../" + OUTSIDE_FOLDER)
    d.add(b"links/dot", "link", "link-dot", to=b".")
    d.add(b"links/dotdot", "link", "link-dot", to=b"..")
    d.add(b"links/dot-slash", "link", "link-dot", to=b"./target.txt")
    d.add(b"links/self", "link", "link-loop", to=b"self")
    d.add(b"links/chain1", "link", "link-chain", to=b"chain2")
    d.add(b"links/chain2", "link", "link-chain", to=b"chain3")
    d.add(b"links/chain3", "link", "link-chain", to=b"target.txt")
    d.add(b"links/odd-text", "link", "link-odd", to=b" a\\b \xff*")
    d.add(b"links/long-text", "link", "link-odd", to=b"x/" * 500 + b"end")
    d.add(b"loops/ma", "dir", "link-loop")
    d.add(b"loops/mb", "dir", "link-loop")
    d.add(b"loops/ma/ml", "link", "link-loop", to=b"../mb")
    d.add(b"loops/mb/ml2", "link", "link-loop", to=b"../ma")
    for a in (b"t1", b"t2", b"t3"):
        d.add(b"loops/three/" + a, "dir", "link-loop")
        for b in (b"t1", b"t2", b"t3"):
            if a != b:
                d.add(b"loops/three/" + a + b"/to-" + b, "link", "link-loop", to=b"../" + b)
    d.add(b"loops/up", "link", "link-loop", to=b"..")
    d.add(b"loops/root", "link", "link-loop", to=b"../..")


def draw_partials(draw):
    """Names that look like the engines' partial copies, beside the file
    they seem to belong to: each is a file of its own, with contents of its
    own. The target's user holds more of them (draw_extras), beside the
    files "a", "a.txt" and "c.txt" drawn here."""
    d = draw
    for name in [b"a", b"a.txt", b"b.txt", b"c.txt"]:
        d.file(b"partials/" + name, "partial-of")
    for name in [b".b.txt.zlpart", b".b.txt.vxpart.1.2.3", b".c.txt.vxpart.7.8.9"]:
        d.file(b"partials/" + name, "partial")


def draw_specials(draw, size):
    d = draw
    d.file(b"specials/plain.txt", "plain")
    d.add(b"specials/sock", "socket", "special")
    d.add(b"specials/pipe", "fifo", "special")
    if size == "full":
        d.add(b"specials/null", "device", "special", rdev=[1, 3])


def decorate(draw):
    """Modes, times, attributes and ACLs over the drawn entries."""
    rng = draw.rng
    for path in draw.order:
        e = draw.entries[path]
        if e["type"] == "dir" and "mode" not in e:
            e["mode"] = rng.choice([0o755] * 6 + [0o700, 0o750, 0o775])
        # User attributes stand on files and folders only.
        if e["type"] in ("file", "dir"):
            if rng.random() < 0.2:
                e["xattrs"] = {"user.vx.colour": hx(rng.choice(
                    [b"violet", b"amber", b"", b"\xff\x00\n bin", b"x" * 300]))}
                if rng.random() < 0.5:
                    e["xattrs"]["user.vx.origin"] = hx(b"oracle " + path[-8:])
            if rng.random() < 0.12:
                e["acl"] = [[ACL_USER_OBJ, 7 if e["type"] == "dir" else 6, "-"],
                            [ACL_USER, rng.choice([4, 5, 6]), "nobody"],
                            [ACL_GROUP_OBJ, 5 if e["type"] == "dir" else 4, "-"],
                            [ACL_MASK, 7, "-"], [ACL_OTHER, rng.choice([0, 4, 5]), "-"]]
        e["mtime_ns"] = (BASE_TIME + rng.randrange(0, 200_000_000)) * 10**9 + rng.randrange(10**9)
    # Read-only folders now and then (none holding something a round
    # changes: the round passes them over).
    folders = [p for p in draw.order if draw.entries[p]["type"] == "dir"]
    for path in rng.sample(folders, min(2, len(folders))):
        draw.entries[path]["mode"] = 0o555


def generate(seed, size):
    rng = random.Random(seed)
    draw = Draw(rng)
    draw.file(b"readme.txt", "plain", data=b"the names oracle's tree\n", mode=0o644)
    draw.add(b"large.bin", "file", "plain", fill=[rng.randrange(1 << 30), 150_000], mode=0o644)
    draw.add(b"empty folder", "dir", "plain")
    folders = [b""]
    for cls, name in name_classes(rng, size):
        parent = rng.choice(folders) if rng.random() < 0.35 else b""
        path = parent + name if not parent else parent + b"/" + name
        if path in draw.entries:
            continue
        made = draw.odd(path, cls)
        if made and len(folders) < 12:
            folders.append(path)
    draw.file(long_path(rng), "long-path")
    draw_links(draw)
    draw_partials(draw)
    draw_specials(draw, size)
    decorate(draw)
    entries = [draw.entries[p] for p in sorted(draw.order)]
    spec = {"version": 1, "seed": seed, "size": size, "entries": [encode(e) for e in entries]}
    spec["extras"] = [encode(e) for e in draw_extras(rng)]
    spec["userlist"] = [hx(p) for p in pick_listed(rng, draw, size)]
    spec["filters"] = pick_filters(rng, draw)
    spec["roots"] = [[hx(s), hx(t)] for s, t in root_names(size)]
    spec["root_tree"] = [encode(e) for e in root_tree(rng)]
    spec["round"] = draw_round(random.Random(seed * 7919 + 1), spec)
    return spec


def encode(entry):
    out = {}
    for key, value in entry.items():
        out[key] = hx(value) if isinstance(value, bytes) else value
    return out


def decode(entry):
    e = dict(entry)
    for key in ("path", "data", "to"):
        if key in e:
            e[key] = unhx(e[key])
    return e


def draw_extras(rng):
    """What a user keeps in the target that the source does not hold: a
    backup run leaves it all, a mirror run deletes it."""
    d = Draw(rng)
    d.file(b"user's own.txt", "extra", mode=0o644)
    d.file(b"ex\\tra ", "extra", mode=0o600)
    d.add(b"extra folder", "dir", "extra", mode=0o755)
    d.file(b"extra folder/kept \xff", "extra", mode=0o644)
    # The user's own files named like partial copies of the source's files
    # (or of none): the user's data, that a backup keeps.
    d.file(b".c.txt.zlpart", "partial", mode=0o644)
    for name in [b".a.zlpart", b".a.txt.zlpart", b".a.txt.vxpart.100.200.300", b".c.txt.zlpart",
                 b".d.zlpart"]:
        d.file(b"partials/" + name, "partial", mode=0o644)
    for e in d.entries.values():
        e["mtime_ns"] = (BASE_TIME + rng.randrange(10**6)) * 10**9
    return [d.entries[p] for p in sorted(d.order)]


def literal_ok(name):
    """A name a filter may name literally: no wildcard, no byte a list
    cannot carry."""
    return listable(name) and not any(b in WILDCARDS for b in name)


def pick_listed(rng, draw, size):
    """The files and links a user's list names: odd names of each class,
    inside odd folders too. A list line is an include specification: it is
    cut at its first comma into its two parts, and a "*" or "?" in it is a
    wildcard, so names holding either are left out."""
    by_class = {}
    for path, e in draw.entries.items():
        if e["type"] not in ("file", "link") or not literal_ok(path) or b"," in path:
            continue
        by_class.setdefault(e["class"], []).append(path)
    chosen = []
    for cls in sorted(by_class):
        paths = sorted(by_class[cls])
        chosen += rng.sample(paths, min(len(paths), 2 if size == "small" else 5))
    return sorted(chosen)


def typed_ok(pattern):
    """A filter pattern as a person types it: the job trims a typed
    pattern's ends (a stray blank would make it match nothing), so a
    pattern can name a name with edge blanks only through a wildcard."""
    return literal_ok(pattern) and pattern[:1] not in (b" ", b"\t") and \
        pattern[-1:] not in (b" ", b"\t")


def pick_filters(rng, draw):
    """Include and exclude filters that name odd names literally: paths of
    files ([path,]) and folders ([path/,]), and names at any depth ([,name]
    for files, [,name/] for folders) where every entry of that name is of
    the one kind."""
    kinds_by_base = {}
    for path, e in draw.entries.items():
        kinds_by_base.setdefault(os.path.basename(path), set()).add(e["type"])
    files = sorted(p for p, e in draw.entries.items()
                   if e["type"] == "file" and typed_ok(p) and e["class"] != "plain")
    dirs = sorted(p for p, e in draw.entries.items()
                  if e["type"] == "dir" and typed_ok(p + b"/") and e["class"] != "plain")
    pairs = {"exclude": [], "include": []}
    for kind in pairs:
        for path in rng.sample(files, min(6, len(files))):
            pairs[kind].append([hx(path), ""])
        for path in rng.sample(dirs, min(2, len(dirs))):
            pairs[kind].append([hx(path + b"/"), ""])
    bases = sorted(b for b, k in kinds_by_base.items() if typed_ok(b) and k == {"file"})
    for base in rng.sample(bases, min(3, len(bases))):
        pairs["exclude"].append(["", hx(base)])
    dir_bases = sorted(b for b, k in kinds_by_base.items() if typed_ok(b + b"/") and k == {"dir"})
    for base in rng.sample(dir_bases, min(1, len(dir_bases))):
        pairs["exclude"].append(["", hx(base + b"/")])
    return pairs


def root_names(size):
    """Source and target roots of odd names (their decoys "src" and "tgt"
    stand beside them)."""
    names = [(b"src ", b"tgt "), (b"src\\", b"tgt\\"), (b"src\xff", b"tgt\xff"),
             (b"srcx\\..", b"tgtx\\..")]
    if size == "full":
        names += [(b" src", b" tgt"), (b"src.", b"tgt."), (b"-src", b"-tgt"), (b"\\src", b"\\tgt"),
                  ("é src".encode(), "é tgt".encode()), (b"s\\ r c ", b"t\\ g t ")]
    return names


def root_tree(rng):
    d = Draw(rng)
    d.file(b"a.txt", "plain", mode=0o644)
    d.add(b"sub", "dir", "plain", mode=0o755)
    d.file(b"sub/b.txt", "plain", mode=0o600)
    d.file(b"sub/odd \\ name ", "backslash", mode=0o644)
    for e in d.entries.values():
        e["mtime_ns"] = (BASE_TIME + rng.randrange(10**6)) * 10**9 + rng.randrange(10**9)
    return [d.entries[p] for p in sorted(d.order)]


def changeable(spec_entries):
    """Entries a round may touch: listable, not refused, not below a
    read-only folder."""
    readonly = [e["path"] for e in spec_entries if e["type"] == "dir" and e.get("mode") == 0o555]
    out = []
    for e in spec_entries:
        p = e["path"]
        if not listable(p) or e["type"] in REFUSED_TYPES:
            continue
        if any(p.startswith(r + b"/") for r in readonly) or e.get("mode") == 0o555:
            continue
        out.append(e)
    return out


def draw_round(rng, spec):
    """The change/add/delete round: changed contents and times, added odd
    names, deleted files and a folder, a mode, an attribute, a link and a
    file that becomes a folder."""
    entries = [decode(e) for e in spec["entries"]]
    ok = changeable(entries)
    files = [e for e in ok if e["type"] == "file"]
    dirs = [e for e in ok if e["type"] == "dir" and e["path"].count(b"/") >= 0]
    links = [e for e in ok if e["type"] == "link"]
    ops = []
    taken = set()

    def pick(pool, count):
        pool = [e for e in pool if e["path"] not in taken and
                not any(e["path"].startswith(t + b"/") for t in taken)]
        chosen = rng.sample(pool, min(count, len(pool)))
        taken.update(e["path"] for e in chosen)
        return chosen

    # The files beside names like their partial copies change: a copy of
    # each must neither take nor clear the other name.
    beside = [e for e in files if e["path"] in (b"partials/b.txt", b"partials/c.txt")]
    for e in pick(beside, len(beside)) + pick(files, 4):
        ops.append({"op": "change", "path": hx(e["path"]),
                    "fill": [rng.randrange(1 << 30), rng.randrange(1, 900)],
                    "mtime_ns": (BASE_TIME + 300_000_000 + rng.randrange(10**6)) * 10**9})
    for e in pick(files, 1):
        ops.append({"op": "touch", "path": hx(e["path"]),
                    "mtime_ns": (BASE_TIME + 310_000_000) * 10**9 + 123456789})
    for e in pick(files, 3):
        ops.append({"op": "delete", "path": hx(e["path"])})
    leaf_dirs = [d for d in dirs if d["path"] not in (b"links", b"loops", b"partials", b"specials")
                 and not any(x["path"].startswith(d["path"] + b"/") and x["type"] == "dir"
                             for x in entries)]
    for e in pick(leaf_dirs, 1):
        ops.append({"op": "delete", "path": hx(e["path"])})
    for e in pick(files, 2):
        ops.append({"op": "mode", "path": hx(e["path"]), "mode": rng.choice([0o600, 0o755, 0o640])})
    for e in pick(dirs, 1):
        ops.append({"op": "mode", "path": hx(e["path"]), "mode": 0o700})
    for e in pick(files, 1):
        ops.append({"op": "xattr", "path": hx(e["path"]), "name": "user.vx.colour",
                    "value": hx(b"changed \xff")})
    for e in pick(links, 1):
        ops.append({"op": "relink", "path": hx(e["path"]), "to": hx(b"changed \\ link")})
    for e in pick(files, 1):
        ops.append({"op": "to-folder", "path": hx(e["path"])})
    adds = [(b"added \\ name ", "backslash"), (b"added\xff\xfe", "utf8-invalid"),
            (b" added lead", "blanks-dots"), (b"added-dir\\..\\x", "backslash"),
            (b"partials/.e.txt.zlpart", "partial")]
    parents = [d["path"] for d in dirs]
    for name, cls in adds:
        where = rng.choice(parents) if parents and rng.random() < 0.5 and b"/" not in name else b""
        path = where + b"/" + name if where else name
        ops.append({"op": "add", "path": hx(path), "class": cls, "type": "file",
                    "fill": [rng.randrange(1 << 30), rng.randrange(0, 300)], "mode": 0o644,
                    "mtime_ns": (BASE_TIME + 320_000_000 + rng.randrange(10**6)) * 10**9})
    ops.append({"op": "add", "path": hx(b"new \\ folder "), "class": "backslash", "type": "dir",
                "mode": 0o755, "mtime_ns": (BASE_TIME + 321_000_000) * 10**9})
    ops.append({"op": "add", "path": hx(b"new \\ folder /in \xff "), "class": "utf8-invalid",
                "type": "file", "data": hx(b"inside\n"), "mode": 0o644,
                "mtime_ns": (BASE_TIME + 322_000_000) * 10**9})
    return ops


# ---- making ----

def make_entries(root, entries, uid, gid):
    """Makes ENTRIES below ROOT as root, then gives them to uid:gid; modes,
    attributes, ACLs and times come last."""
    root = os.fsencode(root)
    os.makedirs(root, exist_ok=True)
    made = []
    for e in entries:
        path = os.path.join(root, e["path"])
        make_parents(os.path.dirname(path), uid, gid)
        make_one(path, e)
        os.lchown(path, uid, gid)
        made.append((path, e))
    finish_entries(made, uid)


def make_parents(folder, uid, gid):
    """Makes the missing folders down to FOLDER as the owner's: a round that
    adds into a folder it deleted makes that folder again, and a root-owned
    one there would be an owner no plain account can copy."""
    missing = []
    while not os.path.isdir(folder):
        missing.append(folder)
        folder = os.path.dirname(folder)
    for made in reversed(missing):
        os.mkdir(made, 0o755)
        os.lchown(made, uid, gid)


def contents(e):
    """A file's bytes: given, or drawn from their own seed."""
    if "fill" in e:
        seed, size = e["fill"]
        return random.Random(seed).randbytes(size)
    data = e.get("data", b"")
    return unhx(data) if isinstance(data, str) else data


def make_one(path, e):
    kind = e["type"]
    if kind == "dir":
        os.makedirs(path, exist_ok=True)
    elif kind == "file":
        with open(path, "wb") as out:
            out.write(contents(e))
    elif kind == "link":
        os.symlink(e["to"], path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "socket":
        # Bound from its folder: the path may be longer than an address.
        here = os.getcwd()
        s = socket.socket(socket.AF_UNIX)
        try:
            os.chdir(os.path.dirname(path))
            s.bind(os.path.basename(path))
        finally:
            os.chdir(here)
            s.close()
    elif kind == "device":
        major, minor = e.get("rdev", [1, 3])
        os.mknod(path, stat.S_IFCHR | 0o644, os.makedev(major, minor))


def set_security(path, e, uid):
    """Mode, kept attributes and ACL (the ACL last: its mask is the
    group's bits)."""
    if e["type"] == "link":
        return
    if "mode" in e:
        os.chmod(path, e["mode"])
    for name, value in e.get("xattrs", {}).items():
        os.setxattr(path, name, unhx(value))
    if "acl" in e:
        ids = {"nobody": nobody_uid(), "owner": uid}
        os.setxattr(path, ACL_ACCESS, acl_bytes(
            [(tag, perm, ids.get(who, ACL_UNDEFINED_ID)) for tag, perm, who in e["acl"]]))


def finish_entries(made, uid):
    # Folders last and deepest first, so a read-only folder is filled
    # before it is shut; every time after that, a folder's after its
    # entries were made.
    for path, e in made:
        if e["type"] != "dir":
            set_security(path, e, uid)
    deepest_first = sorted(made, key=lambda m: -m[0].count(b"/"))
    for path, e in deepest_first:
        if e["type"] == "dir":
            set_security(path, e, uid)
    for path, e in deepest_first:
        if "mtime_ns" in e:
            t = e["mtime_ns"]
            os.utime(path, ns=(t, t), follow_symlinks=False)


def load(path):
    with open(path) as f:
        return json.load(f)


def save(spec, path):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(spec, f, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(tmp, path)


def make(spec, root, owner, part):
    """Makes the PART of the tree spec below ROOT: the tree, the odd roots'
    tree, the target's extras, or the tree's links with what they lead to
    (and the folder beside ROOT that one leads out to)."""
    uid, gid = owner_ids(owner)
    key = {"tree": "entries", "roots": "root_tree", "extras": "extras", "links": "entries"}[part]
    entries = [decode(e) for e in spec.get(key, [])]
    if part == "links":
        outside = os.path.join(os.path.dirname(os.path.abspath(os.fsencode(root))), OUTSIDE_FOLDER)
        # A link out by its absolute path leads to the file there: what a
        # followed link copies is then of the tree's owner, as every other
        # file of the tree is.
        entries = [dict(e, to=os.path.join(outside, b"out.txt"))
                   if e["type"] == "link" and e["to"].startswith(b"/") else e
                   for e in entries if elements(e["path"])[0] in LINK_FOLDERS]
        make_entries(outside, [{"path": b"out.txt", "type": "file", "class": "link-out",
                                "data": b"beside the source\n", "mode": 0o644,
                                "mtime_ns": BASE_TIME * 10**9}], uid, gid)
        os.chown(outside, uid, gid)
    os.makedirs(root, exist_ok=True)
    make_entries(root, entries, uid, gid)
    if part != "extras":
        os.chown(root, uid, gid)
        os.chmod(root, 0o755)
        os.utime(root, ns=(BASE_TIME * 10**9 + 5,) * 2)


def make_roots(spec, base, owner):
    """For each pair of odd roots, a folder BASE/rN holding the odd source
    (the root tree), and beside it the decoys "src" (one file) and "tgt"
    (the user's keep.txt) that a root read as another name would hit.
    Prints "N SOURCE TARGET" a line, the paths in hex."""
    uid, gid = owner_ids(owner)
    base = os.fsencode(base)
    tree = [decode(e) for e in spec.get("root_tree", [])]
    for number, (source, target) in enumerate(spec.get("roots", [])):
        folder = os.path.join(base, b"r%d" % number)
        os.makedirs(folder, exist_ok=True)
        os.chown(folder, uid, gid)
        odd = os.path.join(folder, unhx(source))
        make_entries(odd, tree, uid, gid)
        os.chown(odd, uid, gid)
        os.utime(odd, ns=(BASE_TIME * 10**9 + 5,) * 2)
        decoy = {"path": b"decoy.txt", "type": "file", "class": "root", "data": b"decoy\n",
                 "mode": 0o644, "mtime_ns": BASE_TIME * 10**9}
        keep = dict(decoy, path=b"keep.txt", data=b"the user's own\n")
        make_entries(os.path.join(folder, b"src"), [decoy], uid, gid)
        make_entries(os.path.join(folder, b"tgt"), [keep], uid, gid)
        for name in (b"src", b"tgt"):
            os.chown(os.path.join(folder, name), uid, gid)
        print(number, hx(odd), hx(os.path.join(folder, unhx(target))))


def mutate(spec, seed):
    """The round of the tree spec (a shrunk or saved spec keeps its own), or one
    drawn afresh from SEED."""
    if spec.get("round") is not None and seed is None:
        return spec["round"]
    return draw_round(random.Random(seed), spec)


def with_writable_parent(path, action):
    """Does ACTION with the parent folder writable for the moment; its
    mode and time are kept as they were (the round's own folders' times
    are the ones it changes)."""
    parent = os.path.dirname(path)
    st = os.lstat(parent)
    os.chmod(parent, st.st_mode | 0o700)
    try:
        action()
    finally:
        os.chmod(parent, stat.S_IMODE(st.st_mode))


def remove_tree(path):
    if os.path.islink(path) or not os.path.isdir(path):
        os.unlink(path)
        return
    os.chmod(path, 0o700)
    for name in os.listdir(path):
        remove_tree(os.path.join(path, name))
    os.rmdir(path)


def apply(ops, root, owner, skip=()):
    """Applies the round's ops but those of the kinds SKIP; then every folder
    the round changed gets a time of its own, a second apart from any
    other, so that a folder's time says which state of it was copied."""
    uid, gid = owner_ids(owner)
    root = os.fsencode(root)
    added = []
    touched = set()
    for op in ops:
        if op["op"] in skip:
            continue
        path = os.path.join(root, unhx(op["path"]))
        kind = op["op"]
        touched.add(os.path.dirname(path))
        if kind in ("to-folder", "add") and op.get("type", "dir") == "dir":
            touched.add(path)
        if kind == "change":
            mode = os.lstat(path).st_mode
            os.chmod(path, 0o600)
            with open(path, "wb") as out:
                out.write(contents(op))
            os.chmod(path, stat.S_IMODE(mode))
            os.utime(path, ns=(op["mtime_ns"],) * 2)
        elif kind == "touch":
            os.utime(path, ns=(op["mtime_ns"],) * 2)
        elif kind == "delete":
            if "delete-folder" in skip and os.path.isdir(path) and not os.path.islink(path):
                continue
            with_writable_parent(path, lambda p=path: remove_tree(p))
        elif kind == "mode":
            os.chmod(path, op["mode"])
        elif kind == "xattr":
            os.setxattr(path, op["name"], unhx(op["value"]))
        elif kind == "relink":
            os.unlink(path)
            os.symlink(unhx(op["to"]), path)
            os.lchown(path, uid, gid)
            t = (BASE_TIME + 329_000_000) * 10**9 + 750_000_000
            os.utime(path, ns=(t, t), follow_symlinks=False)
        elif kind == "to-folder":
            os.unlink(path)
            os.mkdir(path, 0o755)
            with open(os.path.join(path, b"was a file"), "wb") as out:
                out.write(b"now a folder\n")
            for p in (path, os.path.join(path, b"was a file")):
                os.lchown(p, uid, gid)
        elif kind == "add":
            e = {k: op[k] for k in ("path", "type", "class", "mode", "mtime_ns", "data", "fill")
                 if k in op}
            added.append(decode(e))
    if added:
        make_entries(root, added, uid, gid)
        for e in added:
            parts = elements(e["path"])
            for i in range(1, len(parts)):
                touched.add(os.path.join(root, b"/".join(parts[:i])))
    for n, folder in enumerate(sorted(touched)):
        if os.path.isdir(folder) and not os.path.islink(folder):
            t = (BASE_TIME + 330_000_000 + n) * 10**9 + 250_000_000
            os.utime(folder, ns=(t, t))


# ---- user lists and filters ----

def userlist(spec, out):
    """The user's list: one name a line, relative to the source, as a
    Linux user writes it (the bytes as they are, no byte-order mark)."""
    with open(out, "wb") as f:
        for name in spec.get("userlist", []):
            f.write(unhx(name) + b"\n")


def quoted(item):
    """A list item as the command language reads it literally: quoted, "\\"
    escaped and '"' doubled."""
    return b'"' + item.replace(b"\\", b"\\\\").replace(b'"', b'""') + b'"'


def quoted_value(value):
    """A qualifier's value as the command language reads it literally:
    quoted, with "\\" and '"' escaped."""
    return b'"' + value.replace(b"\\", b"\\\\").replace(b'"', b'\\"') + b'"'


def filter_qualifier(spec, kind):
    """The job's qualifier for the tree spec's filter of KIND: pairs of
    (non-recursive part, recursive part), each item quoted."""
    pairs = spec.get("filters", {}).get(kind, [])
    text = b"".join(b"[" + quoted(unhx(a)) + b"," + quoted(unhx(b)) + b"]" for a, b in pairs)
    word = b"-include_files=(" if kind == "include" else b"-exclude_files=("
    return word + text + b")" if pairs else b""


def tree_paths(root):
    """Every entry below ROOT by its relative name (bytes), not following
    links."""
    root = os.fsencode(root)
    out = {}
    stack = [b""]
    while stack:
        rel = stack.pop()
        full = os.path.join(root, rel) if rel else root
        try:
            names = os.listdir(full)
        except OSError:
            continue
        for name in names:
            r = rel + b"/" + name if rel else name
            st = os.lstat(os.path.join(root, r))
            out[r] = st
            if stat.S_ISDIR(st.st_mode):
                stack.append(r)
    return out


def elements(path):
    return path.split(b"/")


def selected(spec, by, path, is_dir):
    """Whether the list or filter BY keeps the entry PATH (relative)."""
    if by == "userlist":
        listed = {unhx(n) for n in spec.get("userlist", [])}
        return path in listed
    pairs = [(unhx(a), unhx(b)) for a, b in spec.get("filters", {}).get(by, [])]
    for nonrec, rec in pairs:
        if nonrec and not rec:
            if nonrec.endswith(b"/"):
                folder = nonrec[:-1]
                if by == "include":
                    if path == folder and is_dir:
                        return True
                elif path == folder or path.startswith(folder + b"/"):
                    return True
            elif path == nonrec and not is_dir:
                return True
        elif not nonrec and rec:
            parts = elements(path)
            if rec.endswith(b"/"):
                name = rec[:-1]
                # A folder of that name anywhere on the way.
                folders = parts if is_dir else parts[:-1]
                if name in folders:
                    return True
            elif not is_dir and parts[-1] == rec:
                return True
    return False



def remove_unchosen(root, entries, chosen):
    """Takes from the reference ROOT each of ENTRIES not CHOSEN, deepest
    first; the folders a removal opens get their modes and times back, as
    rsync gave them."""
    opened = {}
    for path in sorted(entries, key=lambda p: -p.count(b"/")):
        if path in chosen:
            continue
        full = os.path.join(root, path)
        parent = os.path.dirname(full)
        opened.setdefault(parent, os.lstat(parent))
        os.chmod(parent, opened[parent].st_mode | 0o700)
        if os.path.lexists(full):
            remove_tree(full)
    for parent, st in sorted(opened.items(), key=lambda m: -m[0].count(b"/")):
        if os.path.isdir(parent):
            os.chmod(parent, stat.S_IMODE(st.st_mode))
            os.utime(parent, ns=(st.st_atime_ns, st.st_mtime_ns))

def select(spec, ref, by, implied_out):
    """Removes from the reference copy REF what the user list or the filter
    leaves out, and writes the folders kept only because they lead to a
    kept entry (compared by type alone)."""
    entries = tree_paths(ref)
    root = os.fsencode(ref)
    keep = set()
    for path, st in entries.items():
        is_dir = stat.S_ISDIR(st.st_mode)
        chosen = selected(spec, by, path, is_dir)
        if by == "exclude":
            chosen = not chosen
        if chosen:
            keep.add(path)
    implied = set()
    if by in ("include", "userlist"):
        # A list or an include filter chooses files; the job makes every
        # folder of the tree, as rsync does with "--include='*/'".
        for path, st in entries.items():
            if stat.S_ISDIR(st.st_mode):
                implied.add(path)
    if by in ("userlist", "include"):
        for path in list(keep):
            parts = elements(path)
            for i in range(1, len(parts)):
                up = b"/".join(parts[:i])
                if up not in keep:
                    implied.add(up)
    else:
        # An exclusion takes what lies below the excluded too.
        keep = {p for p in keep if not any(b"/".join(elements(p)[:i]) not in keep
                                           for i in range(1, len(elements(p))))}
    remove_unchosen(root, entries, keep | implied)
    with open(implied_out, "w") as f:
        for path in sorted(implied):
            f.write(hx(path) + "\n")
    return 0


# ---- links followed ----

# The job's link settings the links step runs, by its -links= and
# -dir_links= values: how rsync shows what each should give is follow's.
LINK_SETTINGS = {
    "follow-all": ("file", "directory"),
    "follow-dirs": ("link", "directory"),
    "follow-files": ("file", "link"),
    "ignore-all": ("ignore", "ignore"),
}


def left_out_by_links(src, files, dirs):
    """The entries a job with these link settings leaves out, as the
    target would name them: links it ignores, links to nothing it would
    follow, links to a folder it would enter that lie above the link on the
    way there (a loop: the folder is entered once) or out of the source.
    Also the file links it turns into files. Both as sets of relative
    paths (bytes)."""
    root = os.path.realpath(os.fsencode(src))
    left, turned = set(), set()

    def walk(real, rel, above):
        for name in sorted(os.listdir(real)):
            path = os.path.join(real, name)
            where = rel + b"/" + name if rel else name
            st = os.lstat(path)
            if stat.S_ISDIR(st.st_mode):
                walk(path, where, above | {(st.st_dev, st.st_ino)})
                continue
            if not stat.S_ISLNK(st.st_mode):
                continue
            try:
                to = os.stat(path)
            except OSError:
                # To nothing (or round and round to itself): a link to no
                # file, that only the file setting decides.
                if files != "link":
                    left.add(where)
                continue
            if stat.S_ISDIR(to.st_mode):
                if dirs == "ignore":
                    left.add(where)
                elif dirs == "directory":
                    real_to = os.path.realpath(path)
                    inside = real_to.startswith(root + b"/")
                    if (to.st_dev, to.st_ino) in above or not inside:
                        left.add(where)
                    else:
                        walk(real_to, where, above | {(to.st_dev, to.st_ino)})
            elif files == "ignore":
                left.add(where)
            elif files == "file":
                turned.add(where)

    st = os.stat(root)
    walk(root, b"", {(st.st_dev, st.st_ino)})
    return left, turned


def rsync_pattern(path):
    """An rsync exclusion that names PATH (relative) alone."""
    out = b""
    for byte in path:
        ch = bytes([byte])
        out += b"\\" + ch if ch in b"*?[]\\" else ch
    return b"/" + out


def give_followed_attributes(src, ref):
    """A followed link's copy carries the kept attributes of what it leads
    to, as it carries its mode and ACL: rsync reads a link's own (none)."""
    src, ref = os.fsencode(src), os.fsencode(ref)
    for path, st in tree_paths(src).items():
        copy = os.path.join(ref, path)
        if not stat.S_ISLNK(st.st_mode) or not os.path.lexists(copy) or os.path.islink(copy):
            continue
        origin = os.path.join(src, path)
        try:
            names = os.listxattr(origin)
        except OSError:
            continue
        for name in names:
            if name.startswith("user."):
                os.setxattr(copy, name, os.getxattr(origin, name), follow_symlinks=False)


def follow(src, ref, setting, left_out_path, list_path="", implied_path=""):
    """The reference of a job with the link SETTING: rsync -a as the links
    travel as links, -L where links to files and to folders are followed
    (--copy-dirlinks where only those to folders are), each followed link
    to a file copied with -L where only those are, less what the job must
    leave out (written to LEFT_OUT_PATH, in hex). With LIST_PATH, the job
    is one of a user list (keep_listed)."""
    files, dirs = LINK_SETTINGS[setting]
    left, turned = left_out_by_links(src, files, dirs)
    with tempfile.NamedTemporaryFile("wb", suffix=".exclude") as excluded:
        excluded.write(b"".join(rsync_pattern(p) + b"\n" for p in sorted(left)))
        excluded.flush()
        how = {"directory": ["--copy-links" if files == "file" else "--copy-dirlinks"]}
        base = ["rsync", "-aAX", "--numeric-ids", "--modify-window=-1"]
        subprocess.run(base + how.get(dirs, []) + ["--exclude-from", excluded.name,
                                                   os.fsencode(src) + b"/", os.fsencode(ref) + b"/"],
                       check=True)
    if files == "file" and dirs != "directory":
        # Each link to a file becomes its file; the folder that holds it
        # keeps the time rsync gave it.
        for where in sorted(turned):
            target = os.path.join(os.fsencode(ref), where)
            parent = os.path.dirname(target)
            st = os.lstat(parent)
            os.unlink(target)
            subprocess.run(base + ["--copy-links", os.path.join(os.fsencode(src), where), target],
                           check=True)
            os.utime(parent, ns=(st.st_atime_ns, st.st_mtime_ns))
    give_followed_attributes(src, ref)
    if list_path:
        left = keep_listed(src, ref, list_path, implied_path) & left
    with open(left_out_path, "w") as f:
        for path in sorted(left):
            f.write(hx(path) + "\n")
    return 0


def keep_listed(src, ref, list_path, implied_path):
    """Writes a user list of the links to files and to nothing in the
    folder "links" (and the file they lead to), and takes from the
    reference REF what it does not name; the folders on the way are
    written to IMPLIED_PATH with every other folder. A list names files:
    its links to folders are left to the walked case. Returns the listed
    names."""
    src = os.fsencode(src)
    listed = {b"links/target.txt"}
    for path, st in tree_paths(src).items():
        if elements(path)[0] != b"links" or not stat.S_ISLNK(st.st_mode):
            continue
        try:
            if stat.S_ISDIR(os.stat(os.path.join(src, path)).st_mode):
                continue
        except OSError:
            pass
        listed.add(path)
    with open(list_path, "wb") as f:
        f.write(b"".join(p + b"\n" for p in sorted(listed)))
    # The job makes every folder of the tree, as for any list (select):
    # those a followed link makes among them.
    entries = tree_paths(ref)
    implied = {p for p, st in entries.items() if stat.S_ISDIR(st.st_mode)}
    implied |= {b"/".join(elements(p)[:i]) for p in listed for i in range(1, len(elements(p)))}
    remove_unchosen(os.fsencode(ref), entries, listed | implied)
    with open(implied_path, "w") as f:
        f.write("".join(hx(p) + "\n" for p in sorted(implied)))
    return listed


# ---- comparing ----

def facts(path, exact_times):
    st = os.lstat(path)
    kind = stat.S_IFMT(st.st_mode)
    fact = {"owner": f"{st.st_uid}:{st.st_gid}"}
    if stat.S_ISLNK(kind):
        fact["type"] = "link"
        fact["link"] = printable(os.readlink(path))
        fact["mtime"] = st.st_mtime_ns
        return fact
    fact["mode"] = oct(stat.S_IMODE(st.st_mode))
    if stat.S_ISDIR(kind):
        fact["type"] = "dir"
        fact["mtime"] = st.st_mtime_ns
    elif stat.S_ISREG(kind):
        fact["type"] = "file"
        fact["mtime"] = st.st_mtime_ns if exact_times else st.st_mtime_ns // 10**9
        digest = hashlib.sha256()
        with open(path, "rb") as data:
            for chunk in iter(lambda: data.read(1 << 20), b""):
                digest.update(chunk)
        fact["content"] = f"{st.st_size} bytes sha256 {digest.hexdigest()[:16]}"
    else:
        fact["type"] = {stat.S_IFSOCK: "socket", stat.S_IFIFO: "fifo", stat.S_IFCHR: "device",
                        stat.S_IFBLK: "device"}.get(kind, "other")
        return fact
    for name in KEPT_XATTRS:
        try:
            value = os.getxattr(path, name, follow_symlinks=False)
            fact["xattr " + name] = printable(value)
        except OSError:
            pass
    try:
        acl = acl_entries(os.getxattr(path, ACL_ACCESS, follow_symlinks=False))
        fact["acl"] = " ".join(f"{t}:{p}:{'' if i == ACL_UNDEFINED_ID else i}" for t, p, i in acl)
    except OSError:
        pass
    return fact


def read_report(paths):
    """The lines of the exclusion reports PATHS: a rerun's, with the earlier
    run's on the same target, whose left-out entries a backup keeps out."""
    lines = set()
    for path in paths:
        if path and os.path.exists(path):
            with open(path, "rb") as f:
                lines |= {line.rstrip(b"\r") for line in f.read().split(b"\n")}
    return lines


def named_in(report, path):
    """Whether the report names PATH or a folder above it."""
    parts = elements(path)
    for i in range(len(parts), 0, -1):
        if escaped_forms(b"/".join(parts[:i])) & report:
            return True
    return False


def refused(path, st):
    """Entries no list carries by design."""
    kind = stat.S_IFMT(st.st_mode)
    return (not all(listable(part) for part in elements(path))) or kind in (
        stat.S_IFSOCK, stat.S_IFIFO, stat.S_IFCHR, stat.S_IFBLK)


def classes_of(spec):
    out = {}
    if not spec:
        return out
    for key in ("entries", "extras", "root_tree"):
        for e in spec.get(key, []):
            out.setdefault(unhx(e["path"]), e.get("class", "plain"))
    for op in spec.get("round", []) or []:
        out.setdefault(unhx(op["path"]), op.get("class", "plain"))
    return out


def class_of(classes, path):
    parts = elements(path)
    for i in range(len(parts), 0, -1):
        cls = classes.get(b"/".join(parts[:i]))
        if cls:
            return cls
    return "plain"


def read_hex_paths(path):
    if not path or not os.path.exists(path):
        return set()
    with open(path) as f:
        return {unhx(line.strip()) for line in f if line.strip()}


def compare(expected, actual, report_path, spec, engine, mode, step, implied_path,
            exact_times, check_refused, left_out_path=""):
    report = read_report(report_path)
    classes = classes_of(spec)
    implied = read_hex_paths(implied_path)
    # What the job's settings leave out: not on the target, and named.
    must_leave = read_hex_paths(left_out_path)
    want = tree_paths(expected)
    got = tree_paths(actual)
    exp_root, act_root = os.fsencode(expected), os.fsencode(actual)
    lines = []
    left_named = []

    def diff(path, kind, detail):
        cls = "root" if path == b"." else class_of(classes, path)
        lines.append(f"DIFF step={step} engine={engine} mode={mode} kind={kind} class={cls} "
                     f"name={hx(path) or '.'} \"{printable(path)}\": {detail}")

    refused_paths = {p for p, st in want.items() if check_refused and refused(p, st)}
    for path in sorted(must_leave):
        if path in got:
            diff(path, "carried-left-out", "the job's link settings leave it out, yet it is on "
                 "the target")
        elif named_in(report, path):
            left_named.append(path)
        else:
            diff(path, "left-out-unnamed", "left out, as the job's link settings say, but not "
                 "named in the exclusion report")
    for path in sorted(set(want) | set(got)):
        if any(path.startswith(r + b"/") for r in refused_paths if stat.S_ISDIR(want[r].st_mode)):
            if path in got:
                diff(path, "carried-refused", "below an entry no list carries, yet on the target")
            continue
        if path in refused_paths:
            parts = elements(path)
            left_out_above = any(b"/".join(parts[:i]) in implied and
                                 b"/".join(parts[:i]) not in got for i in range(1, len(parts)))
            if path in got:
                diff(path, "carried-refused", "no list carries it, yet it is on the target")
            elif path in implied or left_out_above:
                # A folder no chosen entry needs, or below one the job left
                # out: a job that does not enter it never meets the name.
                pass
            elif not named_in(report, path):
                diff(path, "refused-unnamed", "left out, as it must be, but not named in the "
                     "exclusion report")
            continue
        if path not in got:
            if path in implied:
                # A folder no chosen entry needs: the job may leave it out.
                continue
            if named_in(report, path):
                left_named.append(path)
            else:
                diff(path, "missing", "not on the target, and the exclusion report does not "
                     "name it")
            continue
        if path not in want:
            diff(path, "extra", "on the target, not in the reference")
            continue
        a = facts(os.path.join(exp_root, path), exact_times)
        b = facts(os.path.join(act_root, path), exact_times)
        if path in implied:
            if a["type"] != b["type"]:
                diff(path, "type", f"expected {a['type']}, got {b['type']}")
            continue
        compare_facts(a, b, lambda kind, detail, p=path: diff(p, kind, detail))
    a, b = facts(exp_root, exact_times), facts(act_root, exact_times)
    compare_facts(a, b, lambda kind, detail: diff(b".", kind, detail))
    for line in lines:
        print(line)
    for path in left_named:
        print(f"NOTE step={step} engine={engine} mode={mode} class={class_of(classes, path)} "
              f"name={hx(path)} \"{printable(path)}\": left out, named in the exclusion report")
    print(f"compared {len(want)} entries ({step}, {engine}, {mode}): {len(lines)} differences, "
          f"{len(left_named)} left out and named")
    return 1 if lines else 0


def compare_facts(a, b, diff):
    if a["type"] != b["type"]:
        diff("type", f"expected {a['type']}, got {b['type']}")
        return
    for key in sorted(set(a) | set(b)):
        if key == "type" or a.get(key) == b.get(key):
            continue
        kind = key.split()[0]
        diff(kind, f"{key}: expected {a.get(key, '(none)')}, got {b.get(key, '(none)')}")


# ---- shrinking ----

def spec_units(spec):
    """The parts a spec may lose one by one: each entry of the tree, of the
    extras and of the root tree, each root pair, each op of the round."""
    units = []
    for key in ("entries", "extras", "root_tree", "roots", "round"):
        for i in range(len(spec.get(key) or [])):
            units.append((key, i))
    return units


def with_units(spec, units):
    """The tree spec holding only UNITS, with the folders above each kept entry,
    and the lists and filters cut to what is left."""
    keep = set(units)
    out = dict(spec)
    for key in ("entries", "extras", "root_tree", "roots", "round"):
        items = spec.get(key) or []
        out[key] = [item for i, item in enumerate(items) if (key, i) in keep]
    for key in ("entries", "extras", "root_tree"):
        have = {e["path"] for e in out[key]}
        wanted = set(have)
        for e in out[key]:
            parts = elements(unhx(e["path"]))
            for i in range(1, len(parts)):
                wanted.add(hx(b"/".join(parts[:i])))
        out[key] = [e for e in spec.get(key) or [] if e["path"] in wanted]
    paths = {unhx(e["path"]) for e in out["entries"]}
    paths |= {unhx(op["path"]) for op in out["round"] if op["op"] == "add"}
    out["round"] = [op for op in out["round"] if op["op"] == "add" or unhx(op["path"]) in paths]
    out["userlist"] = [n for n in spec.get("userlist", []) if unhx(n) in paths]
    filters = {}
    for kind, pairs in spec.get("filters", {}).items():
        filters[kind] = [p for p in pairs
                         if (p[0] and unhx(p[0]).rstrip(b"/") in paths) or
                         (p[1] and any(os.path.basename(x) == unhx(p[1]).rstrip(b"/")
                                       for x in paths))]
    out["filters"] = filters
    return out


class Tester:
    """Runs the test command on candidate specs; past its budget of runs a
    candidate counts as passing, so the search ends with what it has."""

    def __init__(self, command, work, budget):
        self.command = command
        self.work = work
        self.budget = budget
        self.runs = 0
        self.cache = {}

    def fails(self, spec):
        key = json.dumps(spec, sort_keys=True)
        if key in self.cache:
            return self.cache[key]
        if self.runs >= self.budget:
            return False
        self.runs += 1
        path = os.path.join(self.work, f"candidate-{self.runs}.json")
        save(spec, path)
        result = subprocess.run(self.command + " " + path, shell=True).returncode == 0
        print(f"shrink: run {self.runs}: {count_entries(spec)} entries, "
              f"{'still fails' if result else 'passes'}", file=sys.stderr, flush=True)
        self.cache[key] = result
        return result


def count_entries(spec):
    return sum(len(spec.get(k) or []) for k in ("entries", "extras", "root_tree", "roots", "round"))


def ddmin(units, fails):
    """Zeller's delta debugging: a smallest set of units (1-minimal) for
    which FAILS holds."""
    n = 2
    while len(units) >= 2:
        chunk = -(-len(units) // n)
        subsets = [units[i:i + chunk] for i in range(0, len(units), chunk)]
        reduced = False
        for subset in subsets:
            if fails(subset):
                units, n, reduced = subset, 2, True
                break
        if not reduced:
            for subset in subsets:
                rest = [u for u in units if u not in subset]
                if rest and fails(rest):
                    units, n, reduced = rest, max(n - 1, 2), True
                    break
        if not reduced:
            if n >= len(units):
                break
            n = min(len(units), n * 2)
    return units


def rename(spec, old, new):
    """The tree spec with the entry OLD (and what lies below it) named NEW
    wherever it is named."""
    def moved(path):
        if path == old:
            return new
        if path.startswith(old + b"/"):
            return new + path[len(old):]
        return path

    out = json.loads(json.dumps(spec))
    for key in ("entries", "extras", "root_tree"):
        for e in out.get(key) or []:
            e["path"] = hx(moved(unhx(e["path"])))
    for op in out.get("round") or []:
        op["path"] = hx(moved(unhx(op["path"])))
    out["userlist"] = [hx(moved(unhx(n))) for n in out.get("userlist", [])]
    for kind, pairs in out.get("filters", {}).items():
        out["filters"][kind] = [[hx(moved(unhx(a).rstrip(b"/")) + (b"/" if unhx(a).endswith(b"/")
                                                                     else b"")) if a else a, b]
                                for a, b in pairs]
    return out


def shrink_names(spec, fails, budget):
    """Shorter names where cheap: each remaining odd name's last element
    cut to its halves, while the tree spec still fails."""
    for _ in range(budget):
        changed = False
        names = sorted({unhx(e["path"]) for e in spec["entries"]}, key=len, reverse=True)
        for path in names:
            base = os.path.basename(path)
            if len(base) <= 2:
                continue
            up = os.path.dirname(path)
            for part in (base[:len(base) // 2], base[len(base) // 2:]):
                candidate = (up + b"/" + part) if up else part
                if not part or part in (b".", b"..") or candidate in names:
                    continue
                trial = rename(spec, path, candidate)
                if fails(trial):
                    spec, changed = trial, True
                    break
            if changed:
                break
        if not changed:
            break
    return spec


def shrink(spec, command, out, budget):
    work = tempfile.mkdtemp(prefix="oracle-shrink-")
    tester = Tester(command, work, budget)
    if not tester.fails(spec):
        print("shrink: the tree spec does not fail", file=sys.stderr)
        return 1
    units = ddmin(spec_units(spec), lambda us: tester.fails(with_units(spec, us)))
    small = with_units(spec, units)
    small = shrink_names(small, tester.fails, budget=8)
    small["shrunk_from"] = {"seed": spec.get("seed"), "size": spec.get("size"),
                            "runs": tester.runs}
    save(small, out)
    print(f"shrink: {count_entries(small)} parts left of {count_entries(spec)} after "
          f"{tester.runs} runs: {out}", file=sys.stderr)
    return 0


def without(spec, leave_out):
    """The tree spec without every entry, root pair and op that has one of the
    names LEAVE_OUT as an element of its path (and what lies below it)."""
    def hit(path):
        return any(part in leave_out for part in elements(path))

    units = []
    for key, i in spec_units(spec):
        item = spec[key][i]
        if key == "roots":
            if not any(unhx(p) in leave_out for p in item):
                units.append((key, i))
        elif not hit(unhx(item["path"])):
            units.append((key, i))
    return with_units(spec, units)


def names(spec):
    for key in ("entries", "extras", "root_tree"):
        for e in spec.get(key) or []:
            print(f"{key} {e['type']:6} {e.get('class', ''):14} {printable(unhx(e['path']))}")
    for s, t in spec.get("roots") or []:
        print(f"roots  {printable(unhx(s))} -> {printable(unhx(t))}")
    for op in spec.get("round") or []:
        print(f"round  {op['op']:9} {printable(unhx(op['path']))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate")
    g.add_argument("--seed", type=int, required=True)
    g.add_argument("--out", required=True)
    g.add_argument("--size", choices=("small", "full"), default="small")
    m = sub.add_parser("make")
    m.add_argument("spec")
    m.add_argument("dir")
    m.add_argument("--owner", default="")
    m.add_argument("--part", choices=("tree", "roots", "extras", "links"), default="tree")
    u = sub.add_parser("mutate")
    u.add_argument("spec")
    u.add_argument("--seed", type=int, default=None)
    u.add_argument("--out", required=True)
    a = sub.add_parser("apply")
    a.add_argument("round")
    a.add_argument("dir")
    a.add_argument("--owner", default="")
    a.add_argument("--skip", default="",
                   help="kinds of op left out, comma-separated (delete-folder: deletions "
                        "of folders)")
    ul = sub.add_parser("userlist")
    ul.add_argument("spec")
    ul.add_argument("out")
    f = sub.add_parser("filter")
    f.add_argument("spec")
    f.add_argument("kind", choices=("include", "exclude"))
    s = sub.add_parser("select")
    s.add_argument("spec")
    s.add_argument("ref")
    s.add_argument("--by", choices=("userlist", "include", "exclude"), required=True)
    s.add_argument("--implied", required=True)
    c = sub.add_parser("compare")
    c.add_argument("expected")
    c.add_argument("actual")
    c.add_argument("--excluded", action="append", default=[])
    c.add_argument("--spec", default="")
    c.add_argument("--engine", default="-")
    c.add_argument("--mode", default="-")
    c.add_argument("--step", default="-")
    c.add_argument("--implied", default="")
    c.add_argument("--exact-times", action="store_true")
    c.add_argument("--no-refused", dest="refused", action="store_false")
    c.add_argument("--left-out", default="")
    fo = sub.add_parser("follow")
    fo.add_argument("src")
    fo.add_argument("ref")
    fo.add_argument("--setting", choices=sorted(LINK_SETTINGS), required=True)
    fo.add_argument("--left-out", required=True)
    fo.add_argument("--list", default="")
    fo.add_argument("--implied", default="")
    sub.add_parser("link-settings")
    k = sub.add_parser("shrink")
    k.add_argument("spec")
    k.add_argument("--test", required=True)
    k.add_argument("--out", required=True)
    k.add_argument("--runs", type=int, default=200)
    r = sub.add_parser("roots")
    r.add_argument("spec")
    r.add_argument("dir")
    r.add_argument("--owner", default="")
    q = sub.add_parser("quote")
    q.add_argument("path")
    w = sub.add_parser("without")
    w.add_argument("spec")
    w.add_argument("--names", required=True)
    w.add_argument("--out", required=True)
    n = sub.add_parser("names")
    n.add_argument("spec")
    args = parser.parse_args()
    if args.command == "generate":
        save(generate(args.seed, args.size), args.out)
    elif args.command == "make":
        make(load(args.spec), args.dir, args.owner, args.part)
    elif args.command == "mutate":
        save({"round": mutate(load(args.spec), args.seed)}, args.out)
    elif args.command == "apply":
        apply(load(args.round)["round"], args.dir, args.owner,
              tuple(k for k in args.skip.split(",") if k))
    elif args.command == "userlist":
        userlist(load(args.spec), args.out)
    elif args.command == "filter":
        sys.stdout.buffer.write(filter_qualifier(load(args.spec), args.kind) + b"\n")
    elif args.command == "select":
        return select(load(args.spec), args.ref, args.by, args.implied)
    elif args.command == "compare":
        return compare(args.expected, args.actual, args.excluded,
                       load(args.spec) if args.spec else None, args.engine, args.mode, args.step,
                       args.implied, args.exact_times, args.refused, args.left_out)
    elif args.command == "follow":
        return follow(args.src, args.ref, args.setting, args.left_out, args.list, args.implied)
    elif args.command == "link-settings":
        for name, (files, dirs) in LINK_SETTINGS.items():
            print(f"{name} -links={files} -dir_links={dirs}")
    elif args.command == "shrink":
        return shrink(load(args.spec), args.test, args.out, args.runs)
    elif args.command == "roots":
        make_roots(load(args.spec), args.dir, args.owner)
    elif args.command == "quote":
        sys.stdout.buffer.write(quoted_value(os.fsencode(args.path)) + b"\n")
    elif args.command == "without":
        leave_out = {unhx(n) for n in args.names.split(",") if n}
        save(without(load(args.spec), leave_out), args.out)
    elif args.command == "names":
        names(load(args.spec))
    return 0


if __name__ == "__main__":
    sys.exit(main())
