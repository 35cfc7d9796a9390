# SPDX-License-Identifier: MIT
# Tables kept in version control, checked by a Make build: copy this file
# beside your Makefile, include it, and make your objects wait for the check:
#   include dsp_init_tables_committed.mk
#   main.o tables.o: | $(DSP_TABLES_CHECKED)
# (It leaves the default goal as it finds it: include it anywhere.)
# The tables in $(DSP_TABLES_DIR), with a copy of the reader's header, are
# checked (dsp_init_tables --check) before anything is compiled, and again
# when the bytes of the generator or of the package's reader header
# (whatever their time stamps), one of the files, your Makefile or this
# file change; only `make update-tables` writes them (and makes the
# folder).  The record of the last check, tables.checked, sits beside the
# objects.  Without the generator, or without pkg-config's path of the
# reader's header (dsp_init_tables_reader.pc, its variable reader_header,
# escaped for the shell), they are used as they are, said on each run, and
# $(DSP_TABLES_CHECKED) is empty.  A checkout compiles with -I$(DSP_TABLES_DIR)
# alone: neither the package nor pkg-config is needed to build.
#   DSP_INIT_TABLES       the generator (default: dsp_init_tables from PATH)
#   DSP_INIT_TABLES_SYNC  --sync (default): the update's files on the disk
#                         before it ends; empty: not
#   DSP_TABLES_DIR        the tables' folder (default: tables)
# The tables are the default layout's (dsp_init_*0.inc) with the
# declarations header; the paths of the generator and of the reader's
# header hold no blank or quote.
DSP_INIT_TABLES ?= dsp_init_tables
DSP_INIT_TABLES_SYNC ?= --sync
DSP_TABLES_DIR ?= tables
PKG_CONFIG ?= pkg-config
dsp_tables_goal := $(.DEFAULT_GOAL)
dsp_tables_makefiles := $(firstword $(MAKEFILE_LIST)) $(lastword $(MAKEFILE_LIST))
dsp_tables_generator := $(shell command -v $(DSP_INIT_TABLES))
dsp_tables_reader := $(shell $(PKG_CONFIG) --variable=reader_header dsp_init_tables_reader 2>/dev/null)
dsp_tables_files := $(addprefix $(DSP_TABLES_DIR)/,dsp_init_tables.h dsp_init_tpb0.inc dsp_init_tpbp0.inc \
                      dsp_init_tpmb0.inc dsp_init_tpmbp0.inc dsp_init_tables_reader.h)

ifeq ($(and $(dsp_tables_generator),$(dsp_tables_reader)),)
$(info $(DSP_INIT_TABLES) or dsp_init_tables_reader.pc not found: the tables in $(DSP_TABLES_DIR)/ are used unchecked)
DSP_TABLES_CHECKED :=
else
DSP_TABLES_CHECKED := tables.checked
endif
# The record holds the checksums of the generator and the reader's header:
# other bytes, or a file missing, make it out of date whatever the times.
dsp_tables_id := $(if $(DSP_TABLES_CHECKED),$(shell cksum $(dsp_tables_generator) $(dsp_tables_reader)))
dsp_tables_last := $(shell cat tables.checked 2>/dev/null)
tables.checked: $(wildcard $(dsp_tables_files)) $(dsp_tables_reader) $(dsp_tables_makefiles) \
                $(if $(filter-out $(wildcard $(dsp_tables_files)),$(dsp_tables_files)),dsp_tables_force) \
                $(if $(filter-out $(dsp_tables_last),$(dsp_tables_id))$(filter-out $(dsp_tables_id),$(dsp_tables_last)),dsp_tables_force)
	ok=1; $(DSP_INIT_TABLES) --check --output-dir $(DSP_TABLES_DIR) --header --no-dumps || ok=0; \
	cmp -s $(dsp_tables_reader) $(DSP_TABLES_DIR)/dsp_init_tables_reader.h || \
	  { echo "$(DSP_TABLES_DIR)/dsp_init_tables_reader.h differs or is missing" >&2; ok=0; }; \
	[ $$ok = 1 ] || { rm -f $@; echo "update them with: make update-tables" >&2; exit 1; }
	echo '$(dsp_tables_id)' >$@
update-tables:
	$(if $(dsp_tables_reader),,$(error pkg-config finds no dsp_init_tables_reader.pc, which names the reader's header))
	mkdir -p $(DSP_TABLES_DIR)
	$(DSP_INIT_TABLES) --output-dir $(DSP_TABLES_DIR) --header --no-dumps $(DSP_INIT_TABLES_SYNC)
	cmp -s $(dsp_tables_reader) $(DSP_TABLES_DIR)/dsp_init_tables_reader.h || \
	  cp $(dsp_tables_reader) $(DSP_TABLES_DIR)/dsp_init_tables_reader.h

dsp_tables_force:
.PHONY: update-tables dsp_tables_force
# (Empty before the first rule: the next rule read becomes the default goal.)
.DEFAULT_GOAL := $(dsp_tables_goal)
