# The two commands of the README.
.PHONY: run test build
run:
	bash scripts/run
test:
	bash scripts/test
build:
	bash scripts/build
