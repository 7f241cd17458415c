# The README's Python example: finds a computer, edits the list and prints
# it as its file holds it. Run beside computers.txt.
import sys

import zelcomputeritem

try:
    computers = zelcomputeritem.read("computers.txt")
except OSError as failure:
    sys.exit(f"cannot read the list: {failure}")
pc = computers.find("pc-a")              # IP address, or name in any case
if pc is not None:
    print(pc.name, "is", pc.ip)
computers.add("10.0.0.5", "reception")   # renames: the IP address is there
computers.add("10.0.0.9", "laptop")      # adds
computers.remove("printer-01")
for ip, name in computers:               # each a Computer(ip, name)
    print(ip, name, sep="\t")
