#pragma once
#include "data/Exceptions.h"

// A window's definition resource is missing ("Resource TForm1 not found").
class EResNotFound : public Exception {
public:
  using Exception::Exception;
  const char *className() const override { return "EResNotFound"; }
};

// A window definition that cannot be read: bad syntax, an unknown class or
// property, a reference to a component that does not exist.
class EReadError : public Exception {
public:
  using Exception::Exception;
  const char *className() const override { return "EReadError"; }
};
