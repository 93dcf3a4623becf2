#!/usr/bin/env python3
"""Module doc string
spanning lines."""
from __future__ import annotations
import os, sys as system
from typing import Any, Optional

CONSTANT = 0x1F + 0o17 + 0b101 + 1_000 + 3.14e-2 + 2j


@decorator(arg=1)
class Counter(Base, metaclass=Meta):
    '''Keeps a total.'''
    count: int = 0

    def __init__(self, start: int = 0, *args, **kwargs) -> None:
        self.total = start  # the sum
        super().__init__(*args, **kwargs)

    @property
    def value(self) -> Optional[int]:
        return self.total if self.total > 0 else None

    async def fetch(self, url: str) -> bytes:
        async with session.get(url) as resp:
            return await resp.read()

    def add(self, values):
        for v in values:
            self.total += v * 2 + 0x1f
        return f"total {self.total!r:>10} and {{braces}}"


def main(argv: list[str]) -> int:
    c = Counter(len(argv))
    if len(argv) > 1 and argv[1].startswith('-'):
        c.add([1, 2, 3])
    elif not argv:
        raise ValueError("no arguments")
    else:
        pass
    data = {"a": 1, 'b': [x for x in range(10) if x % 2], **extra}
    pattern = re.compile(r"^\s*(\w+)=(.*)$")
    raw = rb'\x00bytes'
    lam = lambda x, y=2: x @ y
    try:
        with open(os.path.join("a", "b")) as fh:
            text = fh.read()
    except (OSError, KeyError) as err:
        print(err, file=system.stderr)
    finally:
        del data
    match command:
        case ["go", direction]:
            print(direction)
        case _:
            yield from range(3)
    return c.total % 255


if __name__ == "__main__":
    system.exit(main(system.argv))
