#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a meaningful input in the target's own format (see the comment at the top of
each target): valid replies, replies with counts at their largest, truncated replies, and
the built-in lab's own requests. Run it again after changing a target's input format:

    python3 fuzz/make_corpus.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# --- ReplyDriver answer records (fuzz/ReplyDriver.h). ---
FAIL, ONES, CLEAR, SUCCESS, UNDERRUN = 0x01, 0x02, 0x04, 0x08, 0x10
REPLY, DATA_IN, EVENT_DATA = 0, 64, 8  # offsets from buffer byte 28: reply, byte 92, byte 36
TRACE = 0x80


def rec(data=b"", offset=REPLY, control=CLEAR | SUCCESS):
    return bytes([control, offset]) + struct.pack("<H", len(data)) + data


def ones():
    return rec(control=ONES | SUCCESS)


def page_header(version, length, number, ptype):
    reply = bytearray(24)
    reply[20:24] = bytes([version, length, number, ptype])
    return rec(bytes(reply))


def page(number, ptype, body, length_words=None):
    """A page header exchange, then the page read; body follows the 4-byte page header."""
    words = length_words if length_words is not None else (4 + len(body) + 3) // 4
    data = bytes([1, words & 0xFF, number, ptype]) + body
    return page_header(1, words & 0xFF, number, ptype) + rec(data, DATA_IN)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def mpi_replies():
    # Commands in the order of kCommands in mpi_replies.cpp.
    facts = bytearray(60)
    facts[2], facts[3], facts[6] = 15, 0x03, 0
    facts[38], facts[46], facts[47] = 1, 16, 1
    facts[56:60] = bytes([0, 5, 9, 1])
    write("mpi_replies", "ioc_facts", bytes([0, 0]) + rec(bytes(facts)))

    volumes = bytes(4) + bytes([2, 4, 6, 8]) + bytes([0, 0, 0, 0, 1, 0, 0, 0]) * 2
    write("mpi_replies", "ioc_page2", bytes([1, 0]) + page(2, 1, volumes))
    # NumActiveVolumes 255 in a page of three words: the entries are not there.
    write("mpi_replies", "ioc_page2_count_past_page", bytes([1, 0]) + page(2, 1, bytes([0, 0, 0, 0, 255, 255, 255, 255])))
    write("mpi_replies", "ioc_page3", bytes([2, 0]) + page(3, 1, bytes([3, 0, 0, 0]) + bytes([0, 0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2])))
    write("mpi_replies", "ioc_page3_length_past_buffer", bytes([2, 0]) + page(3, 1, bytes([255, 0, 0, 0]), 255))
    sep = bytes([1, 6, 0, 0]) + bytes([8, 0, 0, 0])
    write("mpi_replies", "ioc_page4_add_sep", bytes([3, 0]) + page(4, 1, sep) + bytes([1, 0, 9])
          + page(4, 1, sep) + rec())
    write("mpi_replies", "ioc_page4_write", bytes([3, 0]) + page(4, 1, sep) + bytes([2, 3])
          + struct.pack("<III", 0x02010401, 6, 8) + rec())
    write("mpi_replies", "io_unit_page0", bytes([4, 0]) + page(0, 0, struct.pack("<II", 0x12345678, 0x9ABCDEF0)))
    write("mpi_replies", "io_unit_page2_pause", bytes([5, 0]) + page(2, 0, bytes(24)) + bytes([1, 1])
          + page(2, 0, bytes(24)) + rec())
    write("mpi_replies", "scsi_port_pages", bytes([6, 0, 0]) + page(1, 3, struct.pack("<II", 7, 0))
          + page(2, 3, bytes(4) + struct.pack("<I", 7) + bytes([10, 12, 0x3F, 0]) * 16))
    vol = bytearray(36)
    vol[0:4] = bytes([0, 0, 0, 1])  # id, bus, ioc, type
    vol[4], vol[5] = 0x05, 0
    vol[8:10] = struct.pack("<H", 0x0009)
    vol[12:16] = struct.pack("<I", 71687000)
    vol[32] = 2
    vol += bytes([0, 0, 0, 0, 0, 0, 1, 1])
    write("mpi_replies", "raid_volume_page0", bytes([7, 0, 0, 0]) + page(0, 8, bytes(vol)))
    vol[32] = 255  # members past the page
    write("mpi_replies", "raid_volume_page0_members_past_page", bytes([7, 0, 0, 0]) + page(0, 8, bytes(vol)))
    disk = bytearray(116)
    disk[0:4] = bytes([3, 0, 0, 2])
    disk[100:104] = struct.pack("<I", 71687000)
    disk[112:114] = struct.pack("<H", 3)
    write("mpi_replies", "raid_physical_disk_page0", bytes([8, 0, 2]) + page(0, 10, bytes(disk)))
    write("mpi_replies", "raid_physical_disk_page0_short", bytes([8, 0, 2]) + page(0, 10, bytes(8), 30))
    status = bytearray(40)
    status[24:40] = struct.pack("<QQ", 40000000, 1000000)
    actions = bytes([9, 0, 7])
    actions += bytes([0, 0, 0]) + rec(bytes(status))
    actions += bytes([1, 0, 0]) + rec(bytes(status))
    image = bytearray(48)
    image[36] = 2
    actions += bytes([2, 0, 1]) + struct.pack("<H", len(image)) + bytes(image) + rec()
    actions += bytes([12, 0, 3, 8]) + bytes([3, 0, 0, 0, 0, 0, 0, 0]) + rec(bytes(24) + bytes([5]))
    actions += bytes([14, 0, 1]) + rec(control=CLEAR | 0x20)  # failing IOCStatus left as the bytes say
    actions += bytes([10, 0, 1]) + rec(control=FAIL)
    actions += bytes([13, 0, 1]) + ones()
    write("mpi_replies", "raid_actions", actions)
    info = bytearray(76)
    info[4:8] = struct.pack("<I", 2)
    info[8:12] = struct.pack("<I", 0x0030)
    info[28:32] = bytes([0, 5, 9, 1])
    info[36:76] = b"HBAMPI-1.09.05".ljust(40, b"\0")
    write("mpi_replies", "adapter_info", bytes([10, 0]) + rec(bytes(info), EVENT_DATA, CLEAR))
    info[36:76] = b"HBAMPI-" + b"9" * 33  # all 40 bytes used, no terminator
    write("mpi_replies", "adapter_info_unterminated", bytes([10, 0]) + rec(bytes(info), EVENT_DATA, CLEAR))
    # Every command in turn, every reply area full of 0xFF: counts and lengths at their largest.
    write("mpi_replies", "all_counts_largest", bytes([63]) + bytes(64) + ones() * 40)
    write("mpi_replies", "all_traced", bytes([TRACE | 63]) + bytes(64) + ones() * 40)
    write("mpi_replies", "all_driver_failures", bytes([TRACE | 63]) + bytes(64) + rec(control=FAIL) * 40)
    write("mpi_replies", "truncated", bytes([63, 0]) + bytes([CLEAR | SUCCESS, 0, 200]))


def scsi_reply(status=0, state=0, transfer=0, sense=b"", ioc=0):
    reply = bytearray(32)
    reply[12], reply[13] = status, state
    reply[14:16] = struct.pack("<H", ioc)
    reply[20:24] = struct.pack("<I", transfer)
    reply[24:28] = struct.pack("<I", len(sense) if sense else 0)
    return bytes(reply) + sense


def scsi_answer(data=b"", **kw):
    return rec(scsi_reply(**kw).ljust(64, b"\0") + data, REPLY, CLEAR)


def no_raid_disks():
    # IOC page 3 with no physical disks: the device is an ordinary one.
    return page(3, 1, bytes([0, 0, 0, 0]))


def scsi_replies():
    inquiry = bytearray(164)
    inquiry[0], inquiry[2], inquiry[4], inquiry[7] = 0, 3, 159, 0x62
    inquiry[8:16] = b"VEXA    "
    inquiry[16:32] = b"VX36LP          "
    inquiry[32:36] = b"0100"
    inquiry[36:44] = b"3KS0A001"
    inquiry[114:126] = b"FRU-36LP-01 "
    capacity = struct.pack(">II", 71687371, 512)
    caching = bytearray(32)
    caching[0], caching[3] = 31, 8
    caching[12], caching[13], caching[14] = 0x88, 18, 0x04
    smart = bytearray(24)
    smart[12], smart[13] = 0x9C, 10
    mbr = bytearray(512)
    mbr[446 + 4] = 7
    mbr[510:512] = b"\x55\xaa"
    good = lambda data: scsi_answer(data, transfer=len(data))
    inquiry_seq = (no_raid_disks() + good(bytes(inquiry)) + good(capacity) + good(bytes(caching))
                   + good(bytes(caching)) + good(bytes(mbr)) + good(bytes(smart)) + good(b"") + good(bytes(smart)))
    write("scsi_replies", "device_inquiry_disk", bytes([1, 0, 0, 3]) + inquiry_seq)
    write("scsi_replies", "device_inquiry_traced", bytes([TRACE | 1, 0, 0, 3]) + inquiry_seq)
    tape = bytearray(inquiry)
    tape[0] = 1
    write("scsi_replies", "device_inquiry_tape_busy", bytes([1, 0, 0, 5]) + no_raid_disks() + good(bytes(tape))
          + scsi_answer(status=0x08))
    # A RAID member: IOC page 3 lists target 2 as disk 4, its page 0 follows.
    member = page(3, 1, bytes([1, 0, 0, 0]) + bytes([2, 0, 0, 4]))
    disk = bytearray(116)
    disk[0:4] = bytes([2, 0, 0, 4])
    member += page(0, 10, bytes(disk))
    write("scsi_replies", "device_inquiry_member", bytes([1, 0, 0, 2]) + member + good(bytes(inquiry)) + good(capacity))
    sense = bytes([0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x29, 0, 0, 0, 0, 0])
    write("scsi_replies", "check_condition_unit_attention", bytes([0, 0, 0, 1]) + no_raid_disks() + bytes([1, 0])
          + scsi_answer(status=0x02, state=0x01, sense=sense))
    # SenseCount far beyond the 32 bytes the driver can place after the reply.
    big_sense = scsi_reply(status=0x02, state=0x01, sense=sense)
    big_sense = big_sense[:24] + struct.pack("<I", 0xFFFF) + big_sense[28:]
    write("scsi_replies", "sense_count_largest", bytes([0, 0, 0, 1]) + no_raid_disks() + bytes([2, 0])
          + rec(big_sense, REPLY, CLEAR) + rec(big_sense, REPLY, CLEAR))
    write("scsi_replies", "transfer_count_largest", bytes([0, 0, 0, 1]) + no_raid_disks() + bytes([7, 4, 0, 0, 5])
          + scsi_answer(transfer=0xFFFFFFFF) * 8)
    ops = bytes([6, 8]) + bytes(8) + bytes([0, 0]) + bytes([7]) + bytes(caching) + bytes([8]) + bytes(smart)
    write("scsi_replies", "writes_and_selects", bytes([0, 0, 0, 1]) + no_raid_disks() + bytes([2]) + ops + good(b"") * 3)
    slot = bytearray(24)
    slot[20:24] = struct.pack("<I", 0x00000001)
    write("scsi_replies", "identify_device", bytes([2, 0, 0, 8, 3]) + rec(bytes(slot)) + rec(bytes(slot)) + rec())
    write("scsi_replies", "change_write_cache", bytes([3, 0, 0, 1, 1]) + no_raid_disks() + good(bytes(caching)) + good(b""))
    write("scsi_replies", "read_sectors", bytes([4, 0, 0, 1]) + struct.pack("<HH", 0, 1500) + no_raid_disks()
          + good(bytes(mbr)) * 3)
    write("scsi_replies", "write_sectors", bytes([5, 0, 0, 1]) + struct.pack("<HH", 1, 1024) + bytes([16]) + b"K" * 16
          + no_raid_disks() + good(b"") * 2)
    write("scsi_replies", "all_counts_largest", bytes([63]) + bytes(40) + ones() * 40)
    write("scsi_replies", "all_traced", bytes([TRACE | 63]) + bytes(40) + ones() * 40)


def event_record(code, context, data=bytes(8)):
    return struct.pack("<II", code, context) + data


def event_log():
    query = lambda count, mask=0: rec(struct.pack("<HHI", count, 0, mask), EVENT_DATA, CLEAR)
    records = (event_record(2, 6) + event_record(0x0B, 7, bytes([0, 0, 2, 1, 0, 0, 0, 0]))
               + event_record(0x0C, 8, bytes([3, 0, 5, 0, 0x5D, 0, 0, 0]))
               + event_record(1, 9, bytes([0, 0, 4, 0]) + struct.pack("<I", 0x31120000))
               + event_record(4, 10) + event_record(3, 11) + event_record(6, 0x80000000))
    write("event_log", "five_kinds", bytes([0, 0]) + query(7) + rec() + rec(records, EVENT_DATA, CLEAR))
    # Two reads: the second finds the first's last context.
    write("event_log", "two_reads", bytes([1, 0]) + query(2) + rec() + rec(event_record(2, 5) + event_record(2, 6), EVENT_DATA, CLEAR)
          + query(2) + rec() + rec(event_record(2, 6) + event_record(2, 7), EVENT_DATA, CLEAR))
    # The driver claims more events than the buffer holds.
    write("event_log", "count_largest", bytes([TRACE, 0]) + query(0xFFFF) + rec() + ones())
    write("event_log", "all_ones", bytes([3, 0]) + ones() * 12)
    write("event_log", "failed_query", bytes([TRACE, 1]) + rec(control=FAIL) + rec() + rec(control=FAIL))
    write("event_log", "empty_queue", bytes([0, 31]) + query(0) + rec() + rec())


def emulator_requests():
    def header(control_code, length):
        return struct.pack("<I", 28) + b"4.00    " + struct.pack("<III", 10, control_code, 0) + struct.pack("<I", length)

    def registry(prefix, path, name):
        return bytes([0, prefix, len(path)]) + path + bytes([len(name)]) + name

    def mpi(port, frame, data_length=512, flags=0, size=1024):
        words = (len(frame) + 3) // 4
        return (bytes([2, port]) + struct.pack("<H", size) + struct.pack("<H", flags) + bytes([words])
                + struct.pack("<H", data_length) + struct.pack("<H", len(frame)) + frame)

    def driver(port, function, length, data=b"", size=1024):
        return bytes([3, port]) + struct.pack("<H", size) + bytes([function]) + struct.pack("<H", length) \
            + struct.pack("<H", len(data)) + data

    facts = bytes([0, 0, 0, 0x03]) + bytes(4) + struct.pack("<I", 0xFACE)

    def config(action, ptype, number, address=0, version=0, length=0, context=0xECAF):
        frame = bytearray(28)
        frame[0], frame[3] = action, 0x04
        frame[8:12] = struct.pack("<I", context)
        frame[20:24] = bytes([version, length, number, ptype])
        frame[24:28] = struct.pack("<I", address)
        return bytes(frame)

    def scsi(target, cdb, length, function=0x00, control=0x02000000):
        frame = bytearray(48)
        frame[0], frame[1], frame[3], frame[4] = target, 0, function, len(cdb)
        frame[8:12] = struct.pack("<I", 0xB1FF)
        frame[20:24] = struct.pack("<I", control)
        frame[24:24 + len(cdb)] = cdb
        frame[40:44] = struct.pack("<I", length)
        return bytes(frame)

    def raid(action, target=0, phys=0):
        frame = bytearray(20)
        frame[0], frame[1], frame[3], frame[4], frame[5] = action, target, 0x15, phys, 0
        frame[8:12] = struct.pack("<I", 0xDDDD)
        return bytes(frame)

    lab = registry(1, b"SCSI PORT 1", b"Driver") + registry(3, b"Target Id 0\\Logical Unit Id 0", b"Identifier")
    lab += registry(0, b"HARDWARE\\DEVICEMAP\\SCSI", b"")
    lab += driver(1, 0, 84) + driver(1, 1, 24) + driver(1, 2, 24) + driver(1, 3, 16 * 61 + 16)
    lab += mpi(1, facts, 60)
    for ptype, number in [(1, 2), (1, 3), (1, 4), (0, 0), (0, 2), (3, 1), (3, 2), (8, 0), (10, 0)]:
        lab += mpi(1, config(0, ptype, number))
        lab += mpi(1, config(1, ptype, number, length=64, context=0xEEEE))
    write("emulator_requests", "lab_discovery", lab)
    devices = b""
    for target in [0, 3, 5, 8, 15]:
        devices += mpi(1, scsi(target, bytes([0x12, 0, 0, 0, 0xA4, 0]), 164), 164)
        devices += mpi(1, scsi(target, bytes([0x25] + [0] * 9), 8), 8)
        devices += mpi(1, scsi(target, bytes([0x1A, 0, 0x08, 0, 0x20, 0]), 32), 32)
        devices += mpi(1, scsi(target, bytes([0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0]), 512), 512)
    devices += mpi(1, scsi(0, bytes([0x12, 0, 0, 0, 0xA4, 0]), 164, function=0x16), 164)
    devices += mpi(2, scsi(3, bytes([0x2A, 0, 0, 0, 0, 1, 0, 0, 1, 0]), 512, control=0x01000000), 512, flags=1)
    write("emulator_requests", "lab_devices", devices)
    actions = b""
    for action in [0x09, 0x0A, 0x0C, 0x0D, 0x04, 0x05, 0x01, 0x02, 0x03, 0x06, 0x07, 0x08, 0x0B, 0x10, 0x11]:
        actions += mpi(2, raid(action, 0, 1), 0)
        actions += bytes([4]) + struct.pack("<I", 3600)
    actions += driver(2, 3, 16 * 61 + 16)
    write("emulator_requests", "lab_raid_actions", actions)
    odd = mpi(1, facts, 0xFFFF, size=40) + mpi(1, facts, 600, size=100) + driver(1, 3, 0xFFFF, size=36)
    odd += driver(1, 1, 84, size=50) + bytes([1, 1, 0, 0]) + bytes([1, 1, 27, 0, 27, 0]) + bytes(27)
    odd += bytes([1, 1]) + struct.pack("<H", 1024) + struct.pack("<H", 36) + header(0x806D7069, 996) + b"\xff" * 8
    odd += mpi(0, facts) + mpi(3, facts) + bytes([5, 7, 5, 0])
    write("emulator_requests", "odd_sizes_and_ports", odd)


def xml_writer():
    def text(t):
        return bytes([len(t)]) + t

    def n(v):
        return struct.pack("<I", v & 0xFFFFFFFF)

    def tree(shape, texts):
        t = iter(texts)
        out = bytes([shape]) + n(48) + bytes([0]) + n(0) + text(next(t)) + text(next(t)) + text(next(t))
        out += n(255) + n(2) * 7
        out += bytes([0]) + n(7) + n(160)
        for _ in range((shape & 3) + 1):
            out += bytes([2]) + n(70000) + n(129) + b"".join(text(next(t)) for _ in range(4)) + bytes([3]) + n(4) + text(next(t))
        if shape & 4:
            out += bytes([5]) + b"".join(text(next(t)) for _ in range(5))
        if shape & 8:
            out += bytes([8]) + b"".join(text(next(t)) for _ in range(4)) + n(1) + text(next(t))
        out += n(0) + n(0) + n(4096) + n(0) + n(0) + n(3) + n(1) + n(2048) + n(2048) + bytes([2]) + n(0)
        out += bytes([2]) + n(0) + n(2) + n(0) + n(2048) + n(0) + n(0) + n(5) + n(0) + n(2048) + n(0)
        return out

    plain = [b"1.00.00.00", b"1.02.03.04", b"1.09.05"] + [b"VEXA", b"VX36LP", b"3KS0A001", b"0100", b"FRU"] * 4 + [b"T"] * 10
    write("xml_writer", "plain", tree(0x0F, plain))
    markup = [b'<&>"\'', b"\t\n\r", b"\x01\x1f\x7f"] + [b"caf\xc3\xa9", b"\xef\xbf\xbe\xef\xbf\xbf", b"\xff\xfe\x80",
                                                       b"\xe2\x82", b"\xf0\x9f\x92\xbe"] * 4 + [b"]]>"] * 10
    write("xml_writer", "markup_and_bytes", tree(0x7F, markup))
    write("xml_writer", "long_texts", tree(0x30, [b"A" * 255, b"&" * 255, b"\xc3\xa9" * 127] + [b"<" * 200] * 30))
    write("xml_writer", "truncated", tree(0x0F, plain)[:40])


def library_operations():
    # Registry records (fuzz/FuzzedLab.h); even ports are served by the lab's port 1, odd
    # ones by its port 2.
    WITHOUT_LAB = 0x20

    def text(t):
        return bytes([len(t)]) + t

    def target(n, units=1):
        return bytes([n, units])

    def port(number, targets, form=0, driver=b""):
        out = bytes([number, form]) + (text(driver) if form & 3 == 1 else b"")
        if form & 4:
            return out
        return out + bytes([len(targets)]) + b"".join(targets)

    lab = bytes([2]) + port(2, [target(t) for t in (0, 3, 4, 5, 8)]) + port(5, [target(t) for t in (0, 3, 4, 5, 6)])
    # Nothing after the registry: the lab answers every request, every operation runs.
    write("library_operations", "lab", bytes([0]) + lab)
    write("library_operations", "lab_traced", bytes([TRACE]) + lab)

    odd_keys = bytes([3])
    odd_keys += bytes([4, 0, 7]) + b"".join(
        [bytes([0x80]) + text(b"Target Id 259") + bytes([1]), bytes([0x80]) + text(b"Target Id -1") + bytes([1]),
         bytes([0x80]) + text(b"Target Id 3x") + bytes([1]), target(16), target(4, 3),
         bytes([3, 0x07]) + text(b"Logical Unit Id 256") + text(b"Logical Unit Id -1") + text(b"Unit"),
         bytes([0x80]) + text(b"Target Id") + bytes([1])])
    odd_keys += port(17, [target(0)]) + port(6, [], form=2)
    write("library_operations", "odd_registry_keys", bytes([0]) + odd_keys)

    other_drivers = bytes([3]) + port(1, [target(0)], form=1, driver=b"HBAMPI") + port(3, [target(0)], form=1,
                                                                                       driver=b"hbampix")
    other_drivers += port(4, [], form=4)
    write("library_operations", "driver_names_and_no_bus", bytes([0]) + other_drivers)

    unopenable = bytes([2]) + port(0, [target(0)], form=8) + port(1, [target(3)])
    write("library_operations", "port_that_does_not_open", bytes([0]) + unopenable)

    one = bytes([1]) + port(0, [target(t) for t in (0, 3, 4, 5, 8)])
    # The adapter information fails; then IOC page 2 answers a page past its buffer.
    write("library_operations", "driver_fails_first_request", bytes([0]) + one + rec(control=FAIL))
    write("library_operations", "replies_without_lab", bytes([0]) + one + ones() * 4
          + rec(control=WITHOUT_LAB | CLEAR | SUCCESS) * 8)
    # Counts at their largest in the pages the lab answers: every field the lab fills is
    # then overwritten with 0xFF from the data-in area on.
    write("library_operations", "lab_pages_filled_with_ones", bytes([0]) + one
          + rec(bytes([0xFF]) * 64, DATA_IN, control=0) * 16)


if __name__ == "__main__":
    mpi_replies()
    scsi_replies()
    event_log()
    emulator_requests()
    xml_writer()
    library_operations()
