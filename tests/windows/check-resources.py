#!/usr/bin/env python3
"""Reads a Windows program's resources from the file itself and checks its icon and version:

  check-resources.py EXE ICO [--version X.Y] [--field NAME=VALUE ...]

  - the program's first icon group holds exactly the images of ICO, each size with the very bytes of the
    .ico file's image (so Explorer, the taskbar and the Start menu show the project's icon at every size);
  - with --version, the version resource's fixed file and product versions are X.Y.0.0 and each --field
    is a string of its string table, with exactly that value.
Prints one line saying what it found; exits 1 with the reason when a check fails, 2 on bad use.
Standard library only: the PE file's resource section is read here, as Windows reads it.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class Bad(Exception):
    pass


def resources(data):
    """{(type, name): bytes} of a PE file's resource section (the first language of each)."""
    if data[:2] != b"MZ":
        raise Bad("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Bad("not a PE file")
    sections_count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if rsrc_rva == 0 or rsrc_size == 0:
        raise Bad("no resource section at all")
    sections = []
    table = optional + optional_size
    for i in range(sections_count):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        sections.append((vaddr, max(vsize, rawsize), rawptr))

    def offset_of(rva):
        for vaddr, size, rawptr in sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise Bad("resource address 0x%x is in no section" % rva)

    base = offset_of(rsrc_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target

    found = {}
    for kind, to_names in entries(0):
        if kind is None or not to_names & 0x80000000:
            continue
        for name, to_langs in entries(to_names & 0x7FFFFFFF):
            if name is None or not to_langs & 0x80000000:
                continue
            for _, leaf in entries(to_langs & 0x7FFFFFFF):
                if leaf & 0x80000000:
                    continue
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset_of(rva)
                found.setdefault((kind, name), data[start:start + size])
    return found


def ico_images(data):
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0:
        raise Bad("the .ico file is no icon")
    images = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w or 256, h or 256, bits, data[offset:offset + size]))
    return images


def check_icon(found, ico):
    groups = sorted(name for kind, name in found if kind == RT_GROUP_ICON)
    if not groups:
        raise Bad("no icon in the program")
    group = found[(RT_GROUP_ICON, groups[0])]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    members = []
    for i in range(count):
        w, h, _, _, _, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = found.get((RT_ICON, ident))
        if image is None:
            raise Bad("the icon group names image %d, which the program lacks" % ident)
        members.append((w or 256, h or 256, bits, image))
    wanted = ico_images(ico)
    have = ["%dx%d" % (w, h) for w, h, _, _ in members]
    want = ["%dx%d" % (w, h) for w, h, _, _ in wanted]
    if sorted(have) != sorted(want):
        raise Bad("the icon's sizes are %s, not the .ico's %s" % (" ".join(have), " ".join(want)))
    for w, h, bits, image in wanted:
        match = [m for m in members if m[:2] == (w, h)]
        if match[0][3] != image:
            raise Bad("the %dx%d image differs from the .ico's" % (w, h))
        if bits != 32 or match[0][2] != 32:
            raise Bad("the %dx%d image is not 32-bit" % (w, h))
    return want


def version_tree(block):
    """The version resource as (key, value, children); value is text for text nodes, bytes otherwise."""
    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", block, offset)
        end = offset + length
        key_start = pos = offset + 6
        while block[pos:pos + 2] != b"\0\0":
            pos += 2
        key = block[key_start:pos].decode("utf-16-le")
        pos = (pos + 2 + 3) & ~3
        if kind == 1:
            raw = block[pos:pos + 2 * value_length]
            value = raw.decode("utf-16-le").rstrip("\0")
            pos += 2 * value_length
        else:
            value = block[pos:pos + value_length]
            pos += value_length
        pos = (pos + 3) & ~3
        children = []
        while pos < end:
            child, pos = node(pos)
            pos = (pos + 3) & ~3
            children.append(child)
        return (key, value, children), end

    return node(0)[0]


def check_version(found, version, fields):
    blocks = [data for (kind, _), data in found.items() if kind == RT_VERSION]
    if not blocks:
        raise Bad("no version resource")
    key, fixed, children = version_tree(blocks[0])
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise Bad("the version resource is damaged")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed, 0)
    if signature != 0xFEEF04BD:
        raise Bad("the version resource has no fixed file information")
    parts = [int(p) for p in version.split(".")] + [0, 0, 0, 0]
    want_ms, want_ls = (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]
    numbers = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    if (file_ms, file_ls) != (want_ms, want_ls) or (product_ms, product_ls) != (want_ms, want_ls):
        raise Bad("the fixed version is %s / %s, not %s" % (numbers(file_ms, file_ls), numbers(product_ms, product_ls),
                                                             numbers(want_ms, want_ls)))
    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, entries in tables:
                for name, value, _ in entries:
                    strings.setdefault(name, value)
    for name, value in fields:
        if strings.get(name) != value:
            raise Bad("%s is %r, not %r" % (name, strings.get(name), value))
    return strings


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    exe, ico = argv[0], argv[1]
    version, fields, rest = None, [], argv[2:]
    while rest:
        option = rest.pop(0)
        if option == "--version" and rest:
            version = rest.pop(0)
        elif option == "--field" and rest and "=" in rest[0]:
            fields.append(tuple(rest.pop(0).split("=", 1)))
        else:
            print("check-resources.py: bad argument %s" % option, file=sys.stderr)
            return 2
    try:
        with open(exe, "rb") as f:
            found = resources(f.read())
        with open(ico, "rb") as f:
            sizes = check_icon(found, f.read())
        said = "icon %s" % " ".join(sizes)
        if version is not None:
            strings = check_version(found, version, fields)
            said += "; version %s, %s" % (version, ", ".join("%s=%s" % (n, strings[n]) for n, _ in fields))
    except (Bad, struct.error, OSError, UnicodeDecodeError) as e:
        print("check-resources.py: %s: %s" % (exe, e))
        return 1
    print(said)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
