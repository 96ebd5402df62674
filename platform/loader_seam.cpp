// The loader table the bus layer calls through: the platform's own, unless
// a test has put another in its place.
#include "loader.h"

namespace pexu {
namespace {

const Loader *replacedLoader = nullptr;

} // namespace

const Loader &activeLoader() { return replacedLoader ? *replacedLoader : platformLoader(); }

void replaceLoader(const Loader *loader) { replacedLoader = loader; }

} // namespace pexu
