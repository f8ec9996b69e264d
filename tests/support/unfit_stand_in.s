# A stand-in that offers nothing: the media library cannot load with it.
.section .note.GNU-stack,"",@progbits
