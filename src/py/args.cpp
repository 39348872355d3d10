#include "py/args.hpp"

#include <algorithm>
#include <string>

#include "py/error.hpp"

namespace zarn::py {
namespace {

std::string plural(size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'", as the interpreter lists missing arguments.
std::string quoted_list(std::span<const std::string_view> names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += (i + 1 == names.size()) ? " and " : ", ";
    text += '\'';
    text += names[i];
    text += '\'';
  }
  return text;
}

Error too_many_positional(const Signature& signature, Py_ssize_t given) {
  const size_t most = signature.names.size() - signature.keyword_only;
  std::string takes = signature.required == most
                          ? plural(most, "positional argument")
                          : "from " + std::to_string(signature.required) + " to " + plural(most, "positional argument");
  return type_error(std::string(signature.function) + "() takes " + takes + " but " + std::to_string(given) +
                    (given == 1 ? " was" : " were") + " given");
}

}  // namespace

Status bind(const Signature& signature, const Arguments& arguments, std::span<PyObject*> slots,
            std::span<PyObject* const>* rest) {
  const size_t named = signature.names.size();
  const size_t positional = static_cast<size_t>(arguments.nargs);
  const size_t positional_names = named - signature.keyword_only;
  if (positional > positional_names && !signature.varargs) return too_many_positional(signature, arguments.nargs);

  std::fill(slots.begin(), slots.end(), nullptr);
  const size_t bound = std::min(positional, positional_names);
  for (size_t i = 0; i < bound; ++i) slots[i] = arguments.args[i];
  if (rest != nullptr) *rest = std::span<PyObject* const>(arguments.args + bound, positional - bound);

  const Py_ssize_t keywords = arguments.kwnames ? PyTuple_GET_SIZE(arguments.kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(arguments.kwnames, k);
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(key, &length);
    if (utf8 == nullptr) return fetch_error();
    const std::string_view name(utf8, static_cast<size_t>(length));
    size_t index = 0;
    while (index < named && signature.names[index] != name) ++index;
    if (index == named) {
      return type_error(std::string(signature.function) + "() got an unexpected keyword argument '" +
                        std::string(name) + "'");
    }
    if (slots[index] != nullptr) {
      return type_error(std::string(signature.function) + "() got multiple values for argument '" +
                        std::string(name) + "'");
    }
    slots[index] = arguments.args[arguments.nargs + k];
  }

  std::vector<std::string_view> missing;
  for (size_t i = 0; i < signature.required; ++i) {
    if (slots[i] == nullptr) missing.push_back(signature.names[i]);
  }
  if (!missing.empty()) {
    return type_error(std::string(signature.function) + "() missing " +
                      plural(missing.size(), "required positional argument") + ": " + quoted_list(missing));
  }
  return Status::success();
}

Status bind_tuple_call(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots,
                       TupleCall& storage) {
  const Py_ssize_t positional = PyTuple_GET_SIZE(args);
  storage.items.assign(&PyTuple_GET_ITEM(args, 0), &PyTuple_GET_ITEM(args, 0) + positional);
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
    // Filled in the same pass as the values, so that name k and the k-th appended value belong
    // together. PyTuple_SET_ITEM takes over a reference, hence the new one for each key, while the
    // values stay borrowed from the dict.
    storage.kwnames = Ref::steal(PyTuple_New(PyDict_GET_SIZE(kwargs)));
    if (!storage.kwnames) return fetch_error();
    Py_ssize_t position = 0, k = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      PyTuple_SET_ITEM(storage.kwnames.get(), k++, Py_NewRef(key));
      storage.items.push_back(value);
    }
  }
  return bind(signature, Arguments{storage.items.data(), positional, storage.kwnames.get()}, slots);
}

Error argument_error(std::string_view name, Error error) {
  const auto& cause = error.python_exception();
  if (!cause) return error;
  PyObject* type = nullptr;
  if (PyErr_GivenExceptionMatches(cause.get(), PyExc_TypeError)) {
    type = PyExc_TypeError;
  } else if (PyErr_GivenExceptionMatches(cause.get(), PyExc_UnicodeEncodeError)) {
    // UnicodeEncodeError is itself a ValueError, but its constructor wants five arguments and
    // cannot be called with just a message.
    type = PyExc_ValueError;
  } else {
    return error;
  }

  Ref text = Ref::steal(PyObject_Str(cause.get()));
  if (!text) return fetch_error();
  // The explicit precision is needed because a string_view need not end in a NUL.
  Ref message = Ref::steal(PyUnicode_FromFormat("argument '%.*s': %U", static_cast<int>(name.size()), name.data(),
                                                text.get()));
  if (!message) return fetch_error();
  Ref wrapped = Ref::steal(PyObject_CallOneArg(type, message.get()));
  if (!wrapped) return fetch_error();
  // PyException_SetCause takes over a reference, so the cause gets an extra one; error keeps its
  // own.
  PyException_SetCause(wrapped.get(), Py_NewRef(cause.get()));
  // Set only for fetch_error to take it back at once, which leaves no exception pending.
  PyErr_SetRaisedException(wrapped.release());
  return fetch_error();
}

}  // namespace zarn::py
