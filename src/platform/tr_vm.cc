// SPDX-License-Identifier: MIT
#include "platform/tr_vm.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>

const task_t task_self_ = 0;
const vm_size_t vm_page_size = static_cast<vm_size_t>(::sysconf(_SC_PAGESIZE));

kern_return_t vm_allocate(task_t /*task*/, vm_address_t* address, vm_size_t size, bool anywhere) {
  if (!anywhere || size == 0) return KERN_INVALID_ADDRESS;
  void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return KERN_NO_SPACE;
  *address = reinterpret_cast<vm_address_t>(region);
  return KERN_SUCCESS;
}

kern_return_t vm_deallocate(task_t /*task*/, vm_address_t address, vm_size_t size) {
  if (size == 0) return KERN_SUCCESS;
  return ::munmap(reinterpret_cast<void*>(address), size) == 0 ? KERN_SUCCESS : KERN_INVALID_ADDRESS;
}

kern_return_t task_priority(task_t /*task*/, int priority, bool /*changeThreads*/) {
  // Priority 16 is nice 0; each step above or below is one nice level. A
  // process the user started with a lower priority (nice) keeps it.
  int niceness = std::clamp(16 - priority, -20, 19);
  if (niceness <= ::getpriority(PRIO_PROCESS, 0)) return KERN_SUCCESS;
  return ::setpriority(PRIO_PROCESS, 0, niceness) == 0 ? KERN_SUCCESS : KERN_NO_SPACE;
}
