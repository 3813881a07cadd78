// The model format: a compute graph and its lowering setup as text that reads and writes
// losslessly.
//
// A model text is UTF-8, one statement a line; `#` starts a comment that runs to the end of
// the line. In outline:
//
//     model      = "tiles" COUNT { statement }                (the tile count comes first)
//     statement  = input | sequence | operation | repeat | outputs
//     input      = "input" VALUE STRING ":" ("host" | "parameter") shape [format]
//     sequence   = "sequence" SEQUENCE STRING "=" "[" [values] "]"
//     operation  = VALUE "=" KIND "(" [values] ")"            (one result, shape inferred)
//                | [VALUE ":" shape {"," VALUE ":" shape} "="] "operation" KIND "(" [values] ")"
//     repeat     = [VALUE {"," VALUE} "="] "repeat" COUNT
//                  ["carried" "[" VALUE "=" VALUE {"," VALUE "=" VALUE} "]"]
//                  ["invariants" "[" VALUE "=" VALUE {"," VALUE "=" VALUE} "]"]
//                  ["iterated" "[" VALUE "in" SEQUENCE {"," VALUE "in" SEQUENCE} "]"] "{"
//                  {operation | repeat}
//                  "yield" "[" [values] "]"
//                  "}"
//     outputs    = "outputs" "[" [values] "]"
//     KIND       = "gemm" | "gelu" | "add" | "flash_attention"
//     shape      = "[" [NUMBER {"," NUMBER}] "]"
//     format     = ("F16" | "F32" | "F8F143" "(" ["-"] NUMBER ")") layout
//     layout     = ("row_sharded" | "head_sharded" | "replicated" | "amp_output") ["(" TILES ")"]
//                | ("amp_left" | "amp_right") "(" INNER ["," TILES] ")"
//                | ("RowMajor" | "Amp" "(" ("Left" | "Right" | "Output") ")")
//                  ("Vorn21Standard" | "Vorn21Interleaved")
//                  "{" "tiles" NUMBER "replicas" NUMBER "[" [axis {"," axis}] "]" "}"
//     axis       = ("FromStart" | "FromEnd") "(" NUMBER ")" "x"NUMBER "block" NUMBER
//                  ("Reject" | "Zero")
//     VALUE      = "%" name;   SEQUENCE = "@" name;   name = letters, digits, "_" and "."
//     STRING     = a quoted name with the escapes \" \\ \n \t \r and \xHH
//
// A named layout without its tile count spreads over the model's tiles; a layout written in
// full reads as layouts are listed. Each repeat clause binds a body argument (left) to the
// value or sequence it takes (right); a body sees only its arguments and its own values, and
// ends with the values it yields, one per carried value. Names are defined once in their
// scope, before they are used. Example:
//
//     tiles 4
//     input %x "x": host [8, 64] F16 row_sharded
//     input %w0 "w0": parameter [64, 64] F16 amp_right(16)
//     input %w1 "w1": parameter [64, 64] F16 amp_right(16)
//     sequence @weights "weights" = [%w0, %w1]
//     %h = repeat 2 carried [%c = %x] iterated [%w in @weights] {
//       %p = gemm(%c, %w)
//       %a = gelu(%p)
//       yield [%a]
//     }
//     outputs [%h]
#pragma once

#include "vorn/codegen/model/model.hpp"
#include "vorn/codegen/model/parse_error.hpp"
#include "vorn/codegen/model/parse_model.hpp"
