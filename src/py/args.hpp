#pragma once

#include <Python.h>

#include <span>
#include <string_view>
#include <vector>

#include "helpers/error/result.hpp"
#include "py/ref.hpp"

namespace zarn::py {

// A Python-callable signature: parameter names in order, how many of them are required, whether surplus
// positional arguments are collected (`*args`), and how many of the last names are keyword-only.
struct Signature {
  std::string_view function;  // shown in messages, e.g. "cancel_order"
  std::span<const std::string_view> names;
  size_t required;
  bool varargs = false;
  size_t keyword_only = 0;
};

// The raw arguments of a METH_FASTCALL | METH_KEYWORDS call.
struct Arguments {
  PyObject* const* args;
  Py_ssize_t nargs;
  PyObject* kwnames;
};

// Matches the arguments to the signature: `slots` (one per name) receive borrowed references, null where an
// optional parameter was not given; `rest` receives the surplus positionals of a `*args` signature. Missing,
// surplus, duplicated and unexpected arguments are TypeErrors in the interpreter's own wording, reported before
// any argument is converted.
Status bind(const Signature& signature, const Arguments& arguments, std::span<PyObject*> slots,
            std::span<PyObject* const>* rest = nullptr);

// The same for a tuple-and-dict call (tp_new): the keyword values are laid out after the positionals, as in a
// vectorcall. `storage` keeps the layout alive while the slots are used.
struct TupleCall {
  std::vector<PyObject*> items;
  Ref kwnames;
};
Status bind_tuple_call(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots,
                       TupleCall& storage);

// A TypeError raised while converting the argument `name` becomes TypeError "argument 'NAME': " + its message
// with the original as its cause, and a UnicodeEncodeError (a str that UTF-8 cannot carry) likewise a
// ValueError; every other error passes unchanged.
Error argument_error(std::string_view name, Error error);

// Runs a conversion for the argument `name` and applies argument_error to its failure.
template <class Convert>
auto convert_argument(std::string_view name, PyObject* object, Convert&& convert) -> decltype(convert(object)) {
  auto result = convert(object);
  if (!result.ok()) return argument_error(name, std::move(result).error());
  return result;
}

}  // namespace zarn::py
