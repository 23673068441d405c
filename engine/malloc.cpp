// Shared pool of both engine builds.
