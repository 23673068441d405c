// Pelk runtime placeholder.
