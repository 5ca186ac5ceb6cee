// Runs before the project script: leaves a mark it can read.
included_a <- "yes";
calls <- [];
