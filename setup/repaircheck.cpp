// repaircheck: the check run before an installation is repaired. The
// packaging system of this platform repairs a package itself, with no
// installer service or component class to look at first, so the check
// always finds the host ready. It stays for the callers that run it.
int main() {
    return 0;
}
