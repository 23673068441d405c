// System allocator wrapper.
