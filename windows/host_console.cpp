// Plays the host for one short simulation through libpexu.dll, the way a
// Windows Scilab drives it: a device block and three endpoint blocks, flag
// by flag, with the host's own lines on standard output between the calls.
// The Windows tests compare what this prints with the console lines the
// blocks must give, in order, with the stand-in port library present and
// with it missing.
//
// The diagram talks to the built-in bus of the simulated port library:
// device 1 on chip select 1 at port 888, endpoint 2 a register and
// endpoint 3 a loopback of what endpoint 2 was last written; there is no
// device 2.

// <windows.h> first: Scilab's scicos_block4.h (through pexu.h) defines a
// GetState() macro that breaks the COM declarations in <windows.h>.
#include <windows.h>

#include "pexu.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kPort = 888;
constexpr int kUnused = -1;

// One block record as the host lays it out: ipar, one work slot, one input
// and one output of one double each.
class HostBlock {
public:
    explicit HostBlock(std::vector<int> parameters) : ipar_(std::move(parameters)) {
        record_.nipar = static_cast<int>(ipar_.size());
        record_.ipar = ipar_.data();
        record_.work = &work_;
        record_.nin = 1;
        record_.insz = &size_;
        record_.inptr = &inputs_[0];
        record_.nout = 1;
        record_.outsz = &size_;
        record_.outptr = &outputs_[0];
        inputs_[0] = &input;
        outputs_[0] = &output;
    }
    HostBlock(const HostBlock &) = delete;
    HostBlock &operator=(const HostBlock &) = delete;

    scicos_block *record() { return &record_; }
    double input = 0.0;
    double output = 0.0;

private:
    std::vector<int> ipar_;
    scicos_block record_{};
    void *work_ = nullptr;
    int size_ = 1;
    void *inputs_[1];
    void *outputs_[1];
};

std::vector<int> deviceParameters() {
    std::vector<int> ipar = {kPort, 1, 0, 0, 1, /* device */ 1, /* DTN */ 5};
    ipar.push_back(7);                    // setting for address 16
    ipar.insert(ipar.end(), 7, kUnused);  // addresses 17-23 untouched
    ipar.push_back(0);                    // endpoint 2 defaults to 0
    ipar.insert(ipar.end(), 12, kUnused); // endpoints 3-14 untouched
    return ipar;
}

std::vector<int> endpointParameters(int device, int endpoint, int direction) {
    return {kPort, 1, 0, 0, 1, device, endpoint, direction};
}

// The module state as the DLL exports it.
int portLibraryBound() {
    const auto *bound = reinterpret_cast<const int *>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("libpexu.dll"), "open")));
    return bound != nullptr ? *bound : -1;
}

} // namespace

// The stand-in's counters, imported as a host's program imports
// LibScilab.dll: the loader loads it at start, before any block runs, and
// libpexu.dll's delay-loaded allocator finds it there.
extern "C" __declspec(dllimport) int standin_allocations(void);
extern "C" __declspec(dllimport) int standin_releases(void);

int main() {
    constexpr int kToDevice = 1;
    constexpr int kFromDevice = 0;
    HostBlock device(deviceParameters());
    HostBlock writer(endpointParameters(1, 2, kToDevice));
    HostBlock reader(endpointParameters(1, 3, kFromDevice));
    HostBlock absent(endpointParameters(2, 4, kFromDevice));
    HostBlock *const endpoints[] = {&writer, &reader, &absent};

    std::printf("host: initialisation\n");
    pexu_dev_fnc(device.record(), 4);
    for (HostBlock *block : endpoints) pexu_ep_fnc(block->record(), 4);
    std::printf("host: port library bound: %d\n", portLibraryBound());

    const double inputs[] = {41.6, -3.0};
    for (int step = 0; step < 2; ++step) {
        writer.input = inputs[step];
        pexu_ep_fnc(writer.record(), 2);
        pexu_ep_fnc(reader.record(), 1);
        pexu_ep_fnc(absent.record(), 1);
        std::printf("host: step %d read %g\n", step + 1, reader.output);
    }

    std::printf("host: ending\n");
    for (HostBlock *block : endpoints) pexu_ep_fnc(block->record(), 5);
    pexu_dev_fnc(device.record(), 5);
    std::printf("host: port library bound: %d\n", portLibraryBound());
    std::printf("host: %d records allocated, %d released\n", standin_allocations(),
                standin_releases());
    return 0;
}
