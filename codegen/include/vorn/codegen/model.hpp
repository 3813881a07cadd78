// The model format: a compute graph and its lowering setup as text that reads and writes
// losslessly.
#pragma once

#include "vorn/codegen/model/model.hpp"
#include "vorn/codegen/model/parse_error.hpp"
#include "vorn/codegen/model/parse_model.hpp"
