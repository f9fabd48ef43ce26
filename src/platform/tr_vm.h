// SPDX-License-Identifier: MIT
// The kernel calls the program uses: whole-page anonymous memory, the page
// size, and the task's scheduling priority.
#pragma once

#include <cstddef>
#include <cstdint>

using kern_return_t = int;
using vm_address_t = uintptr_t;
using vm_size_t = std::size_t;
using task_t = int;

inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_NO_SPACE = 3;
inline constexpr kern_return_t KERN_INVALID_ADDRESS = 1;

/// This task.
extern const task_t task_self_;
/// The system page size, set before main runs.
extern const vm_size_t vm_page_size;

/// Zero-filled pages anywhere in the address space (anywhere must be true).
kern_return_t vm_allocate(task_t task, vm_address_t* address, vm_size_t size, bool anywhere);
/// Gives back whole pages; the address must be page-aligned.
kern_return_t vm_deallocate(task_t task, vm_address_t address, vm_size_t size);
/// Sets the task's scheduling priority; 16 is the ordinary user priority.
/// changeThreads is accepted for compatibility: a process has one priority.
kern_return_t task_priority(task_t task, int priority, bool changeThreads);
