"""The Computer tuple that every list and flat image hands out."""
from typing import NamedTuple


class Computer(NamedTuple):
    """One computer: its IP address and its name, in that order (the order of
    the list file's line), so ``ip, name = computer``.

    Both are str, the file's bytes decoded as UTF-8 with surrogateescape: no
    byte is lost, and ``name_bytes`` and ``ip_bytes`` give the bytes back.
    Computers compare, hash and print as the tuples they are.
    """

    ip: str
    name: str

    @property
    def ip_bytes(self) -> bytes:
        """The IP address's bytes, as the file holds them."""
        return self.ip.encode("utf-8", "surrogateescape")

    @property
    def name_bytes(self) -> bytes:
        """The name's bytes, as the file holds them."""
        return self.name.encode("utf-8", "surrogateescape")


Computer.__module__ = "zelcomputeritem"
