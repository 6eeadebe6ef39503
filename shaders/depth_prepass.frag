#version 450

// For pipelines that only lay down depth: no colour is written, nothing is read.
void main() {
}
