/*
 * Declares the one function that Window and Algorithm both call.
 */
#pragma once
int Image();
