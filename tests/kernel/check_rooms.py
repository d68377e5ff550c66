#!/usr/bin/env python3
"""The kernel's rooms are layered: a room's sources include only their own room and the rooms
below it. The order is the one kernel/CMakeLists.txt adds the rooms in (KEL_KERNEL_ROOMS).
Prints every include that reaches up or into a folder that is no room, and exits 1 if any."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
kernel = root / "kernel"
listing = re.search(r"set\(KEL_KERNEL_ROOMS ([^)]*)\)", (kernel / "CMakeLists.txt").read_text())
if not listing:
    sys.exit("kernel/CMakeLists.txt names no KEL_KERNEL_ROOMS")
rooms = listing.group(1).split()
rank = {room: i for i, room in enumerate(rooms)}
include = re.compile(r'^\s*#\s*include\s+"kernel/([^"]+)"', re.M)

faults = []
for path in sorted(kernel.rglob("*")):
    if path.suffix not in (".cpp", ".h"):
        continue
    parts = path.relative_to(kernel).parts
    if len(parts) != 2 or parts[0] not in rank:
        faults.append(f"{path.relative_to(root)}: a kernel source outside the rooms {rooms}")
        continue
    room = parts[0]
    for target in include.findall(path.read_text(encoding="utf-8")):
        target_room = target.split("/")[0]
        if "/" not in target or target_room not in rank:
            faults.append(f"{path.relative_to(root)}: includes kernel/{target}, which is in no room")
        elif rank[target_room] > rank[room]:
            faults.append(f"{path.relative_to(root)}: includes kernel/{target}, from the higher room "
                          f"{target_room}")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
