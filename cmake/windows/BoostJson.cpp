// The implementation of Boost.JSON, compiled once for the header-only Windows build.
#include <boost/json/src.hpp>
