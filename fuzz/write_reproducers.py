#!/usr/bin/env python3
"""Writes the named reproducers of fuzz/corpus/graph_pipeline/.

Each file spells out, draw by draw, the input that makes vorn_fuzz_graph_pipeline build one
known hostile case. The draws mirror the target's code (libFuzzer's FuzzedDataProvider takes
integers from the end of the input), so this script has to change whenever the target's draws
change; rerun it then and check that every file still reaches the stage it names.

Usage: fuzz/write_reproducers.py [directory]   (default: fuzz/corpus/graph_pipeline)
"""
import os
import sys


class Draws:
    """The bytes that make FuzzedDataProvider return a given sequence of integers."""

    def __init__(self):
        self.tail = []  # bytes in the order they are consumed, from the end of the input

    def integer(self, value, low, high):
        assert low <= value <= high, (value, low, high)
        span, offset = high - low, value - low
        size = 0
        while size < 8 and (span >> (8 * size)) > 0:
            size += 1
        self.tail.extend((offset >> (8 * (size - 1 - i))) & 0xFF for i in range(size))

    def boolean(self, value):
        self.integer(1 if value else 0, 0, 255)

    def u16(self, value):
        self.integer(value, 0, 0xFFFF)

    def u32(self, value):
        self.integer(value, 0, 0xFFFFFFFF)

    def u64(self, value):
        self.integer(value, 0, 2**64 - 1)

    def data(self):
        return bytes(reversed(self.tail))


SMALL_EXTENTS = [1, 2, 3, 4, 8, 16, 32, 64]
WIDEST_EXTENT = 0xFFFFFFFF


def extent(d, value):
    if value in SMALL_EXTENTS:
        d.integer(4, 0, 15)
        d.integer(SMALL_EXTENTS.index(value), 0, 7)
    elif value == 0:
        d.integer(0, 0, 15)
    elif value == WIDEST_EXTENT:
        d.integer(1, 0, 15)
    else:
        d.integer(2, 0, 15)
        d.u32(value)


def fresh_shape(d, extents):
    d.integer(2, 0, 3)  # not the shape of a value in scope
    if 1 <= len(extents) <= 3:
        d.integer(1, 0, 7)
        d.integer(len(extents), 1, 3)
    else:
        d.integer(0, 0, 7)
        d.integer(len(extents), 0, 6)
    for value in extents:
        extent(d, value)


def another_call(d):
    d.integer(1, 0, 15)


def no_more_calls(d):
    d.integer(0, 0, 15)


def value(d, scope_size, from_end=0):
    """The value `from_end` places before the end of a nonempty scope."""
    d.integer(1, 0, 15)
    d.integer(from_end, 0, scope_size - 1)


def value_list(d, scope_size, from_ends):
    d.integer(len(from_ends), 0, 6)
    for position in from_ends:
        value(d, scope_size, position)


def graph_input(d, extents, host=True, name=0):
    d.integer(0, 0, 9)
    d.integer(name, 0, 3)
    d.integer(1, 0, 15)
    d.boolean(host)
    fresh_shape(d, extents)


def set_outputs(d, scope_size, from_ends):
    d.integer(4, 0, 9)
    d.integer(2, 0, 3)
    value_list(d, scope_size, from_ends)


def gelu(d, scope_size, from_end=0):
    d.integer(5, 0, 9)
    d.integer(1, 0, 5)
    value(d, scope_size, from_end)


def deep_nesting(d, depth):
    d.integer(0, 0, 15)
    exponent = max(0, (depth - 1).bit_length())
    d.integer(exponent, 0, 14)
    d.integer(depth, 1, min(10000, 1 << exponent))


def chain_of_repeats(d, scope_size, depth):
    """`operation` with a hand-built chain of `depth` nested repeats over the last value."""
    d.integer(5, 0, 9)
    d.integer(5, 0, 5)
    value_list(d, scope_size, [0])
    d.integer(4, 0, 6)
    deep_nesting(d, depth)
    d.integer(1, 0, 7)  # result shapes as drawn


def repeat(d, carried, invariants, count=1, iterated=(), sequences=0, empty_body=False,
           carried_outputs=False):
    """`repeat` up to its body; `carried` and `invariants` are (scope size, positions)."""
    d.integer(3, 0, 9)
    d.integer(1, 0, 15)
    d.integer(count, 1, 3)
    if carried_outputs:
        d.integer(0, 0, 7)
    else:
        d.integer(2, 0, 7)
        value_list(d, *carried)
    d.integer(2, 0, 7)
    value_list(d, *invariants)
    d.integer(len(iterated), 0, 2)
    for sequence in iterated:
        d.integer(1, 0, 15)
        d.integer(sequence, 0, sequences)
    d.integer(0 if empty_body else 1, 0, 31)


def body_calls(d, count):
    d.integer(count, 0, 8)


def body_calls_graph(d):
    d.integer(0, 0, 5)


def yields(d, picks):
    """Yields the carried values; `picks` says, per body value of a carried shape, whether it
    replaces the yield chosen so far."""
    d.integer(1, 0, 15)
    d.integer(1, 0, 7)
    for pick in picks:
        d.integer(1 if pick else 0, 0, 3)


def row_sharded_f16(d):
    d.integer(2, 0, 3)
    d.integer(2, 0, 7)
    d.boolean(True)
    d.integer(7, 0, 7)


def lowering(d, tiles, inputs):
    """No graph copy, `tiles` tiles with the default candidates, every input F16 split by rows,
    and the toy cost model."""
    d.integer(1, 0, 7)
    d.integer(tiles, 0, 64)
    d.integer(3, 0, 7)
    for _ in range(inputs):
        d.integer(1, 0, 31)
        row_sharded_f16(d)
    d.integer(1, 0, 7)
    d.integer(1, 0, 7)
    d.u64(0)
    d.u64(0)
    d.u64(0)


def after_lowering(d, misuse=None, alter=None, tiles=None):
    d.integer(1, 0, 3)  # no listing
    if misuse:
        d.integer(0, 0, 7)
        misuse(d)
    else:
        d.integer(1, 0, 7)
    if alter:
        d.integer(0, 0, 3)
        alter(d)
    else:
        d.integer(1, 0, 3)
    if tiles is None:
        d.integer(2, 0, 7)
    else:
        d.integer(1, 0, 7)
        d.u16(tiles)
    d.integer(1, 0, 3)  # no listing


def one_input(d):
    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    set_outputs(d, 1, [0])
    no_more_calls(d)
    lowering(d, 1, 1)


def one_repeat(d):
    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    repeat(d, (1, [0]), (1, []))
    body_calls(d, 0)
    yields(d, [True])
    no_more_calls(d)
    lowering(d, 1, 1)


def repeat_body_calls_enclosing_graph(d):
    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    repeat(d, (1, [0]), (1, []))
    body_calls(d, 1)
    body_calls_graph(d)
    graph_input(d, [4, 4])
    yields(d, [True])
    no_more_calls(d)
    lowering(d, 1, 1)
    after_lowering(d)


def repeat_body_replaces_carried_graph_outputs(d):
    for _ in range(2):
        another_call(d)
        graph_input(d, [4, 4])
    another_call(d)
    set_outputs(d, 2, [0, 1])
    another_call(d)
    repeat(d, None, (2, []), carried_outputs=True)
    body_calls(d, 1)
    body_calls_graph(d)
    set_outputs(d, 2, [0])
    yields(d, [True] * 4)
    no_more_calls(d)
    lowering(d, 1, 2)
    after_lowering(d)


def repeat_with_empty_body_callable(d):
    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    repeat(d, (1, [0]), (1, []), empty_body=True)
    no_more_calls(d)
    lowering(d, 1, 1)
    after_lowering(d)


def shape_elements_overflow_before_zero_extent(d):
    another_call(d)
    graph_input(d, [WIDEST_EXTENT] * 3 + [0])
    another_call(d)
    gelu(d, 1)
    no_more_calls(d)
    lowering(d, 1, 1)
    after_lowering(d)


def repeat_counts_wrap_around(d):
    def carried_one_invariant_size_max(d):
        d.integer(1, 1, 3)
        d.integer(0, 0, 7)
        d.integer(2, 0, 5)
        d.integer(1, 0, 3)
        d.integer(0, 0, 5)
        d.integer(0, 0, 3)
        d.boolean(False)
        d.boolean(True)  # inputs and arguments cut to the wrapped sum, 0

    one_repeat(d)
    after_lowering(d, alter=carried_one_invariant_size_max)


def mid_lowering_5000_nested_repeats(d):
    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    chain_of_repeats(d, 1, 5000)
    another_call(d)
    set_outputs(d, 2, [0])
    no_more_calls(d)
    lowering(d, 1, 1)
    after_lowering(d)


def tile_lowering_10000_nested_repeats(d):
    def chain(d):
        d.integer(1, 1, 3)
        d.integer(6, 0, 7)
        deep_nesting(d, 10000)

    one_input(d)
    after_lowering(d, alter=chain)


def ensure_format_unknown_value(d):
    def misuse(d):
        d.integer(0, 0, 1)  # one of the two values the state holds, not taken
        d.boolean(False)
        d.u32(7)
        d.integer(1, 0, 64)
        row_sharded_f16(d)
        d.boolean(False)  # the input stands for an unknown value when relowered
        d.u32(9)

    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    gelu(d, 1)
    no_more_calls(d)
    lowering(d, 1, 1)
    after_lowering(d, misuse=misuse)


def tile_count_mismatch_4000_values_65535_tiles(d):
    def flood(d):
        d.integer(1, 1, 3)
        d.integer(5, 0, 7)
        d.integer(0, 0, 15)
        d.integer(3999, 1, 5000)

    one_input(d)
    after_lowering(d, alter=flood, tiles=65535)


def sequence_longer_than_repeat_count(d):
    another_call(d)
    graph_input(d, [4, 4], host=False, name=1)
    another_call(d)
    graph_input(d, [4, 4])
    another_call(d)
    d.integer(2, 0, 9)  # a sequence of the parameter three times
    d.integer(2, 0, 3)
    d.integer(1, 0, 7)
    value(d, 2, 1)
    d.integer(3, 0, 6)
    d.boolean(True)
    d.boolean(True)
    another_call(d)
    repeat(d, (2, [0]), (2, []), count=2, iterated=[0], sequences=1)
    body_calls(d, 0)
    yields(d, [True, False])
    no_more_calls(d)
    lowering(d, 1, 2)
    after_lowering(d)


REPRODUCERS = [
    repeat_body_calls_enclosing_graph,
    repeat_body_replaces_carried_graph_outputs,
    repeat_with_empty_body_callable,
    shape_elements_overflow_before_zero_extent,
    repeat_counts_wrap_around,
    mid_lowering_5000_nested_repeats,
    tile_lowering_10000_nested_repeats,
    ensure_format_unknown_value,
    tile_count_mismatch_4000_values_65535_tiles,
    sequence_longer_than_repeat_count,
]


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus", "graph_pipeline")
    os.makedirs(directory, exist_ok=True)
    for write in REPRODUCERS:
        d = Draws()
        write(d)
        with open(os.path.join(directory, write.__name__.replace("_", "-")), "wb") as out:
            out.write(d.data())


if __name__ == "__main__":
    main()
