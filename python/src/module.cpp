// The extension module _meridel; the package meridel re-exports it (see meridel/__init__.py).
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "meridel/meridel.h"
#include "meridel_host/reference_host.h"

namespace py = pybind11;

PYBIND11_MODULE(_meridel, m) {
    m.doc() = "The Meridel metadata policy for photos and movies (extension module).";
    // Errors come first: this call imports meridel._errors, so a problem there stops the import of
    // the module at once, before any other binding is registered.
    meridelPyNs::RegisterErrors(m);
    meridelPyNs::RegisterOperations(m);
    meridelPyNs::RegisterFiles(m);
    meridelPyNs::RegisterPolicy(m);
    meridelPyNs::RegisterInfo(m);
    meridelPyNs::RegisterEdits(m);

    m.def(
        "living_objects",
        [] {
            // The library and the host count their objects separately, so the dict shows on which
            // side something is still held, for example by a forgotten File.
            py::dict counts;
            counts["library"] = GetLivingObjectCount();
            counts["host"] = ipHostNs::LiveObjectCount();
            return counts;
        },
        "Objects alive now: {'library': GetLivingObjectCount(), 'host': the file and reference\n"
        "host's count}. Both are 0 when no Policy, File, Metadata or Record is alive.");
}
