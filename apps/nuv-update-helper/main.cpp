// The update-helper program: broker, elevated stager and worker sessions.
int main() { return 0; }
