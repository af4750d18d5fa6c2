# Captions and 2D effects.
target_sources(syksy_demo PRIVATE text.cpp fx.cpp)
