/*
 * zarn.c - the PostgreSQL extension zarn: average velocity and average
 * acceleration over arrays, as window functions and as aggregates.
 *
 * The window functions keep a stream per partition (zarn_sql.h) in the
 * partition's own memory and feed it the current row's price, so that a
 * partition of n rows costs O(n * length) and the rows before the current
 * one need not be kept: each call moves the window's mark to its row. The
 * stream is freed when PostgreSQL resets that memory at the partition's
 * end (or drops it when the query stops).
 *
 * The window functions refuse any frame but the default one and ROWS
 * (BETWEEN) UNBOUNDED PRECEDING (AND CURRENT ROW), and two rows of a
 * partition that are peers in its ORDER BY (their order, and so the
 * series, would not be defined). The array functions and the aggregates'
 * final functions compute in blocks and stop at a cancel request, the
 * statement timeout or a terminate request between blocks.
 *
 * The C++ part reports by return codes; every error is raised here, with
 * ereport, naming the argument, and for a row of a window its partition's
 * key values and its ORDER BY value.
 */
#include "postgres.h"

#include <math.h>
#include <stdlib.h>

#include "catalog/pg_type.h"
#include "executor/tuptable.h"
#include "fmgr.h"
#include "lib/stringinfo.h"
#include "miscadmin.h"
#include "nodes/execnodes.h"
#include "nodes/parsenodes.h"
#include "nodes/plannodes.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "windowapi.h"

#include "zarn_sql.h"

PG_MODULE_MAGIC;

#define MESSAGE_SIZE 256

static const char *const argument_names[] = {"price", "length", "smooth", "gaps", "seed"};

/* A price as binary32, rounded once: NaN for NULL. */
static float
price_of(Datum value, bool isnull, Oid type)
{
	char	   *text;
	float		f;

	if (isnull)
		return NAN;
	switch (type)
	{
		case FLOAT4OID:
			return DatumGetFloat4(value);
		case FLOAT8OID:
			return zarn_sql_to_float(DatumGetFloat8(value));
		case INT4OID:
			return (float) DatumGetInt32(value);
		case INT8OID:
			/* Straight to float: through double it would be rounded twice. */
			return (float) DatumGetInt64(value);
		case NUMERICOID:
			/* The decimal text, correctly rounded to binary32 (an overflow
			 * becomes an infinity, as a float8 beyond float4 does). */
			text = DatumGetCString(DirectFunctionCall1(numeric_out, value));
			f = strtof(text, NULL);
			pfree(text);
			return f;
		default:
			elog(ERROR, "zarn: prices of type %s are not supported", format_type_be(type));
			return NAN;
	}
}

/*
 * The arguments after the prices: args[i], nulls[i] for length, smooth and
 * optionally gaps and seed (count of them). name is the SQL function.
 */
static zarn_sql_params
read_params(const char *name, zarn_sql_indicator indicator, int count, const Datum *args,
			const bool *nulls)
{
	zarn_sql_params p;
	char		message[MESSAGE_SIZE];
	const char *why;
	int			i;

	p.indicator = indicator;
	p.gaps = ZARN_SQL_SKIP;
	p.seed_empty = 0;
	for (i = 0; i < count; ++i)
		if (nulls[i])
			ereport(ERROR,
					(errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
					 errmsg("%s: %s must not be NULL", name, argument_names[i + 1])));
	why = zarn_sql_check_length(DatumGetInt64(args[0]), message, sizeof message);
	if (!why)
		why = zarn_sql_check_smooth(DatumGetInt64(args[1]), message, sizeof message);
	if (!why && count > 2)
	{
		text	   *t = DatumGetTextPP(args[2]);

		why = zarn_sql_parse_gaps(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t), &p.gaps, message,
								  sizeof message);
	}
	if (!why && count > 3)
	{
		text	   *t = DatumGetTextPP(args[3]);

		why = zarn_sql_parse_seed(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t), &p.seed_empty,
								  message, sizeof message);
	}
	if (why)
		ereport(ERROR,
				(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
				 errmsg("%s: %s", name, why)));
	p.length = (int) DatumGetInt64(args[0]);
	p.smooth = (int) DatumGetInt64(args[1]);
	return p;
}

static bool
same_params(const zarn_sql_params *a, const zarn_sql_params *b)
{
	return a->length == b->length && a->smooth == b->smooth && a->gaps == b->gaps &&
		a->seed_empty == b->seed_empty;
}

static void
out_of_memory(const char *name)
{
	ereport(ERROR,
			(errcode(ERRCODE_OUT_OF_MEMORY),
			 errmsg("%s: out of memory", name)));
}

/* Whether a cancel request, the statement timeout or a terminate request
 * waits, and may be served now: the computation then stops between two
 * blocks, and CHECK_FOR_INTERRUPTS raises it. */
static int
interrupt_pending(void *context)
{
	(void) context;
	return INTERRUPTS_PENDING_CONDITION() && INTERRUPTS_CAN_BE_PROCESSED();
}

static void
series_or_error(const char *name, const zarn_sql_params *p, const float *values, size_t count,
				float *out, unsigned char *has_value, const char *where_format, int first_number)
{
	size_t		gap = 0;
	char		where[128];
	int			status;

	/* An interrupt that CHECK_FOR_INTERRUPTS serves without an error (a
	 * barrier, a log request) lets the computation start again. */
	while ((status = zarn_sql_series(p, values, count, out, has_value, &gap, interrupt_pending,
									 NULL)) == ZARN_SQL_INTERRUPTED)
		CHECK_FOR_INTERRUPTS();
	switch (status)
	{
		case ZARN_SQL_OK:
			return;
		case ZARN_SQL_GAP:
			snprintf(where, sizeof where, where_format, (long long) gap + first_number);
			ereport(ERROR,
					(errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
					 errmsg("%s: gap (NULL or NaN price) at %s", name, where),
					 errhint("gaps => 'skip' computes over the bars with a price, "
							 "'propagate' feeds the gap on as NaN.")));
			break;
		case ZARN_SQL_REFUSED:
			elog(ERROR, "%s: %s", name, zarn_sql_last_error());
			break;
		default:
			out_of_memory(name);
	}
}

/* A one-dimensional real[] from lower bound lbound: out[j] where has_value[j], else NULL. */
static ArrayType *
result_array(const float *out, const unsigned char *has_value, int count, int lbound)
{
	ArrayType  *result;
	bits8	   *bitmap;
	float4	   *data;
	int			values = 0;
	int			j;
	Size		overhead;
	Size		bytes;

	if (count == 0)
		return construct_empty_array(FLOAT4OID);
	for (j = 0; j < count; ++j)
		values += has_value[j] != 0;
	overhead = values == count ? ARR_OVERHEAD_NONULLS(1) : ARR_OVERHEAD_WITHNULLS(1, count);
	bytes = overhead + (Size) values * sizeof(float4);
	result = (ArrayType *) palloc0(bytes);
	SET_VARSIZE(result, bytes);
	result->ndim = 1;
	result->dataoffset = values == count ? 0 : (int32) overhead;
	result->elemtype = FLOAT4OID;
	ARR_DIMS(result)[0] = count;
	ARR_LBOUND(result)[0] = lbound;
	bitmap = ARR_NULLBITMAP(result);
	data = (float4 *) ARR_DATA_PTR(result);
	for (j = 0; j < count; ++j)
	{
		if (!has_value[j])
			continue;
		if (bitmap)
			bitmap[j / 8] |= (bits8) (1 << (j % 8));
		*data++ = out[j];
	}
	return result;
}

/* The decoder of sql/common for an element type, or -1 (numeric: by its text). */
static int
element_of(Oid type)
{
	switch (type)
	{
		case FLOAT4OID:
			return ZARN_SQL_FLOAT4;
		case FLOAT8OID:
			return ZARN_SQL_FLOAT8;
		case INT4OID:
			return ZARN_SQL_INT4;
		case INT8OID:
			return ZARN_SQL_INT8;
		default:
			return -1;
	}
}

/* zarn_avg_vel(prices real[] | double precision[] | numeric[] | integer[] | bigint[],
 *              length, smooth [, gaps [, seed]]) */
static Datum
array_function(FunctionCallInfo fcinfo, zarn_sql_indicator indicator)
{
	const char *name = zarn_sql_name(indicator);
	Datum		args[4];
	bool		nulls[4];
	int			nparams = PG_NARGS() - 1;
	int			i;
	zarn_sql_params p;
	ArrayType  *prices;
	Oid			type;
	int			count;
	int			lbound;
	float	   *values;
	float	   *out;
	unsigned char *has_value;

	for (i = 0; i < nparams; ++i)
	{
		nulls[i] = PG_ARGISNULL(i + 1);
		args[i] = nulls[i] ? (Datum) 0 : PG_GETARG_DATUM(i + 1);
	}
	p = read_params(name, indicator, nparams, args, nulls);
	if (PG_ARGISNULL(0))
		PG_RETURN_NULL();
	prices = PG_GETARG_ARRAYTYPE_P(0);
	if (ARR_NDIM(prices) > 1)
		ereport(ERROR,
				(errcode(ERRCODE_ARRAY_SUBSCRIPT_ERROR),
				 errmsg("%s: prices must be a one-dimensional array, got %d dimensions",
						name, ARR_NDIM(prices))));
	count = ArrayGetNItems(ARR_NDIM(prices), ARR_DIMS(prices));
	lbound = ARR_NDIM(prices) == 1 ? ARR_LBOUND(prices)[0] : 1;
	type = ARR_ELEMTYPE(prices);
	out = MemoryContextAllocHuge(CurrentMemoryContext, (Size) count * sizeof(float) + 1);
	has_value = MemoryContextAllocHuge(CurrentMemoryContext, (Size) count + 1);
	if (type == FLOAT4OID && !ARR_HASNULL(prices))
		values = (float *) ARR_DATA_PTR(prices);
	else if (element_of(type) >= 0)
	{
		values = MemoryContextAllocHuge(CurrentMemoryContext, (Size) count * sizeof(float) + 1);
		if (zarn_sql_decode((zarn_sql_element) element_of(type), ARR_DATA_PTR(prices),
							(size_t) (ARR_SIZE(prices) - ARR_DATA_OFFSET(prices)),
							(const unsigned char *) ARR_NULLBITMAP(prices), (size_t) count,
							values) != 0)
			ereport(ERROR,
					(errcode(ERRCODE_DATA_CORRUPTED),
					 errmsg("%s: prices: the array's data is shorter than its %d elements",
							name, count)));
	}
	else
	{
		Datum	   *elements;
		bool	   *element_nulls;
		int16		typlen;
		bool		typbyval;
		char		typalign;
		int			n;

		get_typlenbyvalalign(type, &typlen, &typbyval, &typalign);
		deconstruct_array(prices, type, typlen, typbyval, typalign, &elements, &element_nulls,
						  &n);
		values = MemoryContextAllocHuge(CurrentMemoryContext, (Size) count * sizeof(float) + 1);
		for (i = 0; i < n; ++i)
			values[i] = price_of(elements[i], element_nulls[i], type);
	}
	series_or_error(name, &p, values, (size_t) count, out, has_value,
					"prices[%lld]", lbound);
	PG_RETURN_ARRAYTYPE_P(result_array(out, has_value, count, lbound));
}

PG_FUNCTION_INFO_V1(zarn_avg_vel_array);
Datum
zarn_avg_vel_array(PG_FUNCTION_ARGS)
{
	return array_function(fcinfo, ZARN_SQL_VEL);
}

PG_FUNCTION_INFO_V1(zarn_avg_acc_array);
Datum
zarn_avg_acc_array(PG_FUNCTION_ARGS)
{
	return array_function(fcinfo, ZARN_SQL_ACC);
}

/* What a call site keeps between calls: the price type, and whether the
 * other arguments are constants (then read once per partition). */
typedef struct
{
	Oid			type;
	bool		stable;
} call_site;

static call_site *
call_site_of(FunctionCallInfo fcinfo, int first_param)
{
	call_site  *site = (call_site *) fcinfo->flinfo->fn_extra;
	int			i;

	if (site)
		return site;
	site = MemoryContextAlloc(fcinfo->flinfo->fn_mcxt, sizeof *site);
	site->type = get_fn_expr_argtype(fcinfo->flinfo, first_param - 1);
	site->stable = true;
	for (i = first_param; i < PG_NARGS(); ++i)
		site->stable = site->stable && get_fn_expr_arg_stable(fcinfo->flinfo, i);
	fcinfo->flinfo->fn_extra = site;
	return site;
}

typedef struct
{
	zarn_sql_stream *stream;
	MemoryContextCallback free_at_reset;
} partition_state;

static void
free_stream(void *arg)
{
	partition_state *state = (partition_state *) arg;

	zarn_sql_stream_free(state->stream);
	state->stream = NULL;
}

/*
 * The window state of a call: windowapi.h keeps WindowObjectData opaque,
 * but its first two fields, the node tag and the WindowAggState, have been
 * these since window functions came (8.4), and the WindowAggState (the
 * frame options, the plan with the partition and ORDER BY columns, the
 * current row) is in execnodes.h.
 */
typedef struct
{
	NodeTag		type;
	WindowAggState *winstate;
} window_object_head;

static WindowAggState *
window_state_of(WindowObject window)
{
	window_object_head *head = (window_object_head *) window;

	if (head == NULL || head->type != T_WindowObjectData || head->winstate == NULL ||
		!IsA(head->winstate, WindowAggState))
		elog(ERROR, "zarn: not called as a window function");
	return head->winstate;
}

/* The frame options as the query spells them, for the refusal. */
static void
append_frame(StringInfo text, int options)
{
	static const struct
	{
		int			bit;
		const char *words;
	}			parts[] = {
		{FRAMEOPTION_RANGE, "RANGE"}, {FRAMEOPTION_ROWS, "ROWS"}, {FRAMEOPTION_GROUPS, "GROUPS"},
		{FRAMEOPTION_BETWEEN, " BETWEEN"},
		{FRAMEOPTION_START_UNBOUNDED_PRECEDING, " UNBOUNDED PRECEDING"},
		{FRAMEOPTION_START_CURRENT_ROW, " CURRENT ROW"},
		{FRAMEOPTION_START_OFFSET_PRECEDING, " n PRECEDING"},
		{FRAMEOPTION_START_OFFSET_FOLLOWING, " n FOLLOWING"},
		{FRAMEOPTION_BETWEEN, " AND"},
		{FRAMEOPTION_END_UNBOUNDED_FOLLOWING, " UNBOUNDED FOLLOWING"},
		{FRAMEOPTION_END_CURRENT_ROW, " CURRENT ROW"},
		{FRAMEOPTION_END_OFFSET_PRECEDING, " n PRECEDING"},
		{FRAMEOPTION_END_OFFSET_FOLLOWING, " n FOLLOWING"},
		{FRAMEOPTION_EXCLUDE_CURRENT_ROW, " EXCLUDE CURRENT ROW"},
		{FRAMEOPTION_EXCLUDE_GROUP, " EXCLUDE GROUP"},
		{FRAMEOPTION_EXCLUDE_TIES, " EXCLUDE TIES"},
	};
	size_t		i;

	for (i = 0; i < lengthof(parts); ++i)
	{
		/* Without BETWEEN the end is implied (CURRENT ROW): not shown. */
		if (!(options & FRAMEOPTION_BETWEEN) && parts[i].bit & FRAMEOPTION_END_CURRENT_ROW)
			continue;
		if (options & parts[i].bit)
			appendStringInfoString(text, parts[i].words);
	}
}

/* Refuses a frame other than the default and ROWS UNBOUNDED PRECEDING,
 * which give each row the rows from the partition's first to it. */
static void
check_frame(const char *name, WindowAggState *winstate)
{
	const int	options = winstate->frameOptions & ~(FRAMEOPTION_NONDEFAULT | FRAMEOPTION_BETWEEN);
	StringInfoData text;

	if (options == FRAMEOPTION_DEFAULTS ||
		options == (FRAMEOPTION_ROWS | FRAMEOPTION_START_UNBOUNDED_PRECEDING |
					FRAMEOPTION_END_CURRENT_ROW))
		return;
	initStringInfo(&text);
	append_frame(&text, winstate->frameOptions);
	ereport(ERROR,
			(errcode(ERRCODE_WINDOWING_ERROR),
			 errmsg("%s: the window frame (%s) is refused", name, text.data),
			 errdetail("Each row's value needs the rows from its partition's first to it, in "
					   "the window's ORDER BY."),
			 errhint("Use the default frame or ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT "
					 "ROW, without EXCLUDE.")));
}

/* The values of the current row's columns (partition or ORDER BY), as text:
 * "'AAA', 5". */
static void
append_columns(StringInfo text, WindowAggState *winstate, int count, const AttrNumber *columns)
{
	TupleTableSlot *row = winstate->ss.ss_ScanTupleSlot;
	int			i;

	for (i = 0; i < count; ++i)
	{
		bool		isnull;
		Datum		value;
		Oid			output;
		bool		varlena;
		Form_pg_attribute attribute;

		if (i > 0)
			appendStringInfoString(text, ", ");
		if (row == NULL || TupIsNull(row) || columns[i] < 1 ||
			columns[i] > row->tts_tupleDescriptor->natts)
		{
			appendStringInfoString(text, "?");
			continue;
		}
		value = slot_getattr(row, columns[i], &isnull);
		if (isnull)
		{
			appendStringInfoString(text, "NULL");
			continue;
		}
		attribute = TupleDescAttr(row->tts_tupleDescriptor, columns[i] - 1);
		getTypeOutputInfo(attribute->atttypid, &output, &varlena);
		appendStringInfo(text, "'%s'", OidOutputFunctionCall(output, value));
	}
}

/* "partition ('AAA'), ORDER BY value '2024-01-08'" for the current row. */
static char *
row_place(WindowAggState *winstate)
{
	WindowAgg  *plan = (WindowAgg *) winstate->ss.ps.plan;
	StringInfoData text;

	initStringInfo(&text);
	if (plan->partNumCols > 0)
	{
		appendStringInfoString(&text, "partition (");
		append_columns(&text, winstate, plan->partNumCols, plan->partColIdx);
		appendStringInfoString(&text, "), ");
	}
	appendStringInfoString(&text, plan->ordNumCols > 1 ? "ORDER BY values " : "ORDER BY value ");
	if (plan->ordNumCols > 0)
		append_columns(&text, winstate, plan->ordNumCols, plan->ordColIdx);
	else
		appendStringInfoString(&text, "(none: the window has no ORDER BY)");
	return text.data;
}

/* zarn_avg_vel(price, length, smooth [, gaps [, seed]]) OVER (...) */
static Datum
window_function(FunctionCallInfo fcinfo, zarn_sql_indicator indicator)
{
	const char *name = zarn_sql_name(indicator);
	WindowObject window = PG_WINDOW_OBJECT();
	WindowAggState *winstate = window_state_of(window);
	partition_state *state = WinGetPartitionLocalMemory(window, sizeof(partition_state));
	call_site  *site = call_site_of(fcinfo, 1);
	int			nparams = PG_NARGS() - 1;
	int64		position = WinGetCurrentPosition(window);
	Datum		price;
	bool		isnull;
	float		value = 0.0f;

	if (!state->stream || !site->stable)
	{
		Datum		args[4];
		bool		nulls[4];
		int			i;
		zarn_sql_params p;

		for (i = 0; i < nparams; ++i)
			args[i] = WinGetFuncArgCurrent(window, i + 1, &nulls[i]);
		p = read_params(name, indicator, nparams, args, nulls);
		if (!state->stream)
		{
			check_frame(name, winstate);
			state->stream = zarn_sql_stream_new(&p);
			if (!state->stream)
				out_of_memory(name);
			state->free_at_reset.func = free_stream;
			state->free_at_reset.arg = state;
			MemoryContextRegisterResetCallback(GetMemoryChunkContext(state),
											   &state->free_at_reset);
		}
		else if (!same_params(&p, zarn_sql_stream_params(state->stream)))
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("%s: length, smooth, gaps and seed must be the same on every row "
							"of a partition", name)));
	}
	/* Rows before the previous one are not read again; the previous one is
	 * compared with this one. */
	if (position > 0)
	{
		WinSetMarkPosition(window, position - 1);
		if (WinRowsArePeers(window, position - 1, position))
			ereport(ERROR,
					(errcode(ERRCODE_WINDOWING_ERROR),
					 errmsg("%s: rows %lld and %lld of a partition are peers in the window's "
							"ORDER BY: %s", name, (long long) position, (long long) position + 1,
							row_place(winstate)),
					 errdetail("The order of peers is not defined, and the series would "
							   "depend on it."),
					 errhint("Give the window an ORDER BY whose values do not repeat within a "
							 "partition (add a column that tells the rows apart).")));
	}
	price = WinGetFuncArgCurrent(window, 0, &isnull);
	switch (zarn_sql_stream_update(state->stream, price_of(price, isnull, site->type), &value))
	{
		case ZARN_SQL_OK:
			PG_RETURN_FLOAT4(value);
		case ZARN_SQL_NO_VALUE:
			PG_RETURN_NULL();
		case ZARN_SQL_GAP:
			ereport(ERROR,
					(errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
					 errmsg("%s: gap (NULL or NaN price) at row %lld of its window partition, %s",
							name, (long long) zarn_sql_stream_rows(state->stream),
							row_place(winstate)),
					 errdetail("Rows are counted from 1 in the window's ORDER BY."),
					 errhint("gaps => 'skip' computes over the rows with a price, "
							 "'propagate' feeds the gap on as NaN.")));
			break;
		case ZARN_SQL_REFUSED:
			elog(ERROR, "%s: %s", name, zarn_sql_last_error());
			break;
		default:
			out_of_memory(name);
	}
	PG_RETURN_NULL();
}

PG_FUNCTION_INFO_V1(zarn_avg_vel_window);
Datum
zarn_avg_vel_window(PG_FUNCTION_ARGS)
{
	return window_function(fcinfo, ZARN_SQL_VEL);
}

PG_FUNCTION_INFO_V1(zarn_avg_acc_window);
Datum
zarn_avg_acc_window(PG_FUNCTION_ARGS)
{
	return window_function(fcinfo, ZARN_SQL_ACC);
}

/* The aggregates' state: the prices in the aggregate's order and the
 * arguments of its first row. */
typedef struct
{
	zarn_sql_params params;
	float	   *values;
	size_t		count;
	size_t		capacity;
} series_state;

static const char *
aggregate_name(FunctionCallInfo fcinfo)
{
	Aggref	   *aggref = AggGetAggref(fcinfo);

	return aggref ? get_func_name(aggref->aggfnoid) : "zarn aggregate";
}

/* zarn_series_add(state, price, length, smooth [, gaps [, seed]]) */
PG_FUNCTION_INFO_V1(zarn_series_add);
Datum
zarn_series_add(PG_FUNCTION_ARGS)
{
	MemoryContext aggregate_context;
	series_state *state = PG_ARGISNULL(0) ? NULL : (series_state *) PG_GETARG_POINTER(0);
	call_site  *site = call_site_of(fcinfo, 2);
	int			nparams = PG_NARGS() - 2;
	bool		isnull = PG_ARGISNULL(1);

	if (!AggCheckCallContext(fcinfo, &aggregate_context))
		elog(ERROR, "zarn_series_add called outside an aggregate");
	if (!state || !site->stable)
	{
		Datum		args[4];
		bool		nulls[4];
		int			i;
		zarn_sql_params p;

		for (i = 0; i < nparams; ++i)
		{
			nulls[i] = PG_ARGISNULL(i + 2);
			args[i] = nulls[i] ? (Datum) 0 : PG_GETARG_DATUM(i + 2);
		}
		/* The indicator is the final function's; the checks are the same. */
		p = read_params(aggregate_name(fcinfo), ZARN_SQL_VEL, nparams, args, nulls);
		if (!state)
		{
			state = MemoryContextAllocZero(aggregate_context, sizeof *state);
			state->params = p;
			state->capacity = 64;
			state->values = MemoryContextAlloc(aggregate_context,
											   state->capacity * sizeof(float));
		}
		else if (!same_params(&p, &state->params))
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("%s: length, smooth, gaps and seed must be the same on every row "
							"of a group", aggregate_name(fcinfo))));
	}
	if (state->count == state->capacity)
	{
		state->capacity *= 2;
		state->values = repalloc_huge(state->values, state->capacity * sizeof(float));
	}
	state->values[state->count++] = price_of(isnull ? (Datum) 0 : PG_GETARG_DATUM(1), isnull,
											 site->type);
	PG_RETURN_POINTER(state);
}

static Datum
final_function(FunctionCallInfo fcinfo, zarn_sql_indicator indicator)
{
	series_state *state;
	zarn_sql_params p;
	float	   *out;
	unsigned char *has_value;
	char		name[64];

	if (PG_ARGISNULL(0))
		PG_RETURN_NULL();
	state = (series_state *) PG_GETARG_POINTER(0);
	if (state->count > (size_t) MaxArraySize)
		ereport(ERROR,
				(errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
				 errmsg("%s_agg: %zu rows are more than an array holds", zarn_sql_name(indicator),
						state->count)));
	/* The state may be shared with other aggregates: it is only read. */
	p = state->params;
	p.indicator = indicator;
	snprintf(name, sizeof name, "%s_agg", zarn_sql_name(indicator));
	out = MemoryContextAllocHuge(CurrentMemoryContext, state->count * sizeof(float) + 1);
	has_value = MemoryContextAllocHuge(CurrentMemoryContext, state->count + 1);
	series_or_error(name, &p, state->values, state->count, out, has_value,
					"row %lld of the aggregate's input (counted from 1 in its ORDER BY)", 1);
	PG_RETURN_ARRAYTYPE_P(result_array(out, has_value, (int) state->count, 1));
}

PG_FUNCTION_INFO_V1(zarn_avg_vel_final);
Datum
zarn_avg_vel_final(PG_FUNCTION_ARGS)
{
	return final_function(fcinfo, ZARN_SQL_VEL);
}

PG_FUNCTION_INFO_V1(zarn_avg_acc_final);
Datum
zarn_avg_acc_final(PG_FUNCTION_ARGS)
{
	return final_function(fcinfo, ZARN_SQL_ACC);
}
