#pragma once
// One process-wide service a front end installs before any walk (the window runtime, the walk
// host): installing is atomic, and asking for a service nobody installed aborts, since every
// caller runs after the front end has set up.
#include <atomic>
#include <cstdlib>

namespace velmorin {

template <class Service>
class Installed {
 public:
  Service& get() const {
    Service* service = service_.load();
    if (service == nullptr) std::abort();
    return *service;
  }
  void set(Service* service) { service_.store(service); }

 private:
  std::atomic<Service*> service_{nullptr};
};

}  // namespace velmorin
