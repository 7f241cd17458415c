# Windows release ZIPs.
