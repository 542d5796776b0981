// Keeps the native test support library non-empty.
