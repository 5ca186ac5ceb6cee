// Prints one line when run.
print("printed from a file");
