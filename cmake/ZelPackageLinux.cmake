# Linux packages.
